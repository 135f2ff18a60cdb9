#include "document/text_util.h"

#include <algorithm>
#include <bitset>
#include <memory>

namespace inkleaf::document::detail {
namespace {

struct CodeRange {
  char32_t first, last;
};

constexpr CodeRange kAlnum[] = {
#include "document/alnum_ranges.inc"
};
constexpr CodeRange kAlpha[] = {
#include "document/alpha_ranges.inc"
};

template <std::size_t N>
bool in_ranges(const CodeRange (&ranges)[N], char32_t c) {
  auto it = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                             [](char32_t v, const CodeRange& r) { return v < r.first; });
  return it != std::begin(ranges) && c <= std::prev(it)->last;
}

// The Basic Multilingual Plane as a bitmap, built once; the rest by search.
struct Bmp {
  std::bitset<0x10000> alnum, alpha;
  Bmp() {
    for (const CodeRange& r : kAlnum) {
      for (char32_t c = r.first; c <= r.last && c < 0x10000; ++c) alnum.set(c);
    }
    for (const CodeRange& r : kAlpha) {
      for (char32_t c = r.first; c <= r.last && c < 0x10000; ++c) alpha.set(c);
    }
  }
};

const Bmp& bmp() {
  static const Bmp* table = new Bmp();  // lives for the process
  return *table;
}

bool ascii_alnum(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  unsigned char c = p[i];
  if (c < 0x80) {
    ++i;
    return c;
  }
  std::size_t need;
  char32_t cp;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    cp = c & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  if (i + need >= n) {  // truncated
    ++i;
    return 0xFFFD;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    unsigned char b = p[i + k];
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += need + 1;
  return cp;
}

char32_t previous_code_point(std::string_view s, std::size_t end, std::size_t& start) {
  std::size_t b = end - 1;
  for (int k = 0; k < 3 && b > 0 && (static_cast<unsigned char>(s[b]) & 0xC0) == 0x80; ++k) --b;
  std::size_t i = b;
  char32_t c = next_code_point(s, i);
  if (i != end) {
    start = end - 1;
    return 0xFFFD;
  }
  start = b;
  return c;
}

bool is_unicode_whitespace(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool is_alphanumeric(char32_t c) {
  if (c < 0x80) return ascii_alnum(c);
  if (c < 0x10000) return bmp().alnum.test(c);
  return in_ranges(kAlnum, c);
}

bool is_alphabetic(char32_t c) {
  if (c < 0x80) return ascii_alpha(c);
  if (c < 0x10000) return bmp().alpha.test(c);
  return in_ranges(kAlpha, c);
}

std::string_view trim_end(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    std::size_t start;
    char32_t c = previous_code_point(s, end, start);
    if (!is_unicode_whitespace(c)) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) {
  s = trim_end(s);
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = i;
    if (!is_unicode_whitespace(next_code_point(s, j))) break;
    i = j;
  }
  return s.substr(i);
}

}  // namespace inkleaf::document::detail
