#include "markdown_io/read.h"

#include "markdown_io/fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace inkleaf::markdown_io {
namespace {

using detail::Fd;

IoError not_regular(mode_t mode) {
  if (S_ISDIR(mode)) return IoError::from_errno(EISDIR);
  return IoError::of_kind(IoErrorKind::InvalidInput, "not a regular file");
}

// Length of the valid UTF-8 sequence at s[i], or 0 when it is invalid; on
// 0, `bad` is the length of its maximal invalid subpart (at least 1).
std::size_t utf8_sequence(const unsigned char* s, std::size_t i, std::size_t n, std::size_t& bad) {
  unsigned char c = s[i];
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    bad = 1;
    return 0;
  }
  std::size_t k = 1;
  for (; k <= need; ++k) {
    if (i + k >= n) break;
    unsigned char b = s[i + k];
    unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (b < l || b > h) break;
  }
  if (k > need) return need + 1;
  bad = k;
  return 0;
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes, bool& replaced) {
  replaced = false;
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  // Fast path: find the first invalid byte; most texts have none.
  while (i < n) {
    while (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, s + i, 8);
      if (w & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    std::size_t bad = 0;
    std::size_t len = utf8_sequence(s, i, n, bad);
    if (len == 0) break;
    i += len;
  }
  if (i >= n) return std::string(bytes);

  replaced = true;
  std::string out;
  out.reserve(n + n / 8);
  out.append(bytes.data(), i);
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  while (i < n) {
    if (s[i] < 0x80) {
      out.push_back(static_cast<char>(s[i]));
      ++i;
      continue;
    }
    std::size_t bad = 0;
    std::size_t len = utf8_sequence(s, i, n, bad);
    if (len == 0) {
      out.append(kReplacement, 3);
      i += bad;
    } else {
      out.append(bytes.data() + i, len);
      i += len;
    }
  }
  return out;
}

std::size_t char_boundary_after(std::string_view bytes, std::size_t offset) {
  const std::size_t len = bytes.size();
  if (offset >= len) return len;
  std::size_t i = offset;
  for (int k = 0; k < 3 && i < len && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80; ++k) ++i;
  if (i == 0) return 0;
  if (i < len && bytes[i - 1] == '\r' && bytes[i] == '\n') return i + 1;
  return i;
}

DecodedText decode_text(std::string_view bytes, bool first_section) {
  DecodedText out;
  if (first_section && bytes.size() > 2 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    bytes.remove_prefix(3);
    out.had_bom = true;
  }
  out.text = decode_utf8_lossy(bytes, out.invalid_utf8);
  std::size_t pairs = 0, lfs = 0;
  const char* p = out.text.data();
  const char* end = p + out.text.size();
  while (p < end) {
    const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (!hit) break;
    const char* lf = static_cast<const char*>(hit);
    ++lfs;
    if (lf > out.text.data() && lf[-1] == '\r') ++pairs;
    p = lf + 1;
  }
  out.crlf = pairs >= 1 && 2 * pairs >= lfs;
  return out;
}

Result<SectionText, IoError> read_section(std::filesystem::path path, std::uint64_t section) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::canonical(path, ec);
  if (ec) return IoError::from_errno(ec.value());

  // Refuse what is not a regular file before opening it: opening a FIFO
  // for reading would wait for a writer.
  struct stat st;
  if (::stat(canonical.c_str(), &st) != 0) return IoError::from_errno(errno);
  if (!S_ISREG(st.st_mode)) return not_regular(st.st_mode);

  Fd fd(::open(canonical.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return IoError::from_errno(errno);
  if (::fstat(fd.get(), &st) != 0) return IoError::from_errno(errno);
  if (!S_ISREG(st.st_mode)) return not_regular(st.st_mode);  // replaced meanwhile
  const std::uint64_t length = static_cast<std::uint64_t>(st.st_size);

  const std::uint64_t count = length <= kWholeFileLimit ? 1 : (length + kSectionSize - 1) / kSectionSize;
  if (section >= count) return IoError::of_kind(IoErrorKind::UnexpectedEof);

  const std::uint64_t nominal_start = section * kSectionSize;
  const std::uint64_t nominal_end = count == 1 ? length : std::min(nominal_start + kSectionSize, length);
  const std::uint64_t read_start = section > 0 ? nominal_start - 1 : 0;
  const std::uint64_t read_end = std::min(nominal_end + 4, length);

  std::string buffer(static_cast<std::size_t>(read_end - read_start), '\0');
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    ssize_t got = ::pread(fd.get(), buffer.data() + filled, buffer.size() - filled,
                          static_cast<off_t>(read_start + filled));
    if (got < 0) {
      if (errno == EINTR) continue;
      return IoError::from_errno(errno);
    }
    if (got == 0) return IoError::of_kind(IoErrorKind::UnexpectedEof, "failed to fill whole buffer");
    filled += static_cast<std::size_t>(got);
  }

  if (::fstat(fd.get(), &st) != 0) return IoError::from_errno(errno);
  if (static_cast<std::uint64_t>(st.st_size) != length) return IoError::of_kind(IoErrorKind::InvalidData);

  const std::size_t cut_start = section > 0 ? char_boundary_after(buffer, 1) : 0;
  const std::size_t cut_end = nominal_end == length
                                  ? buffer.size()
                                  : char_boundary_after(buffer, static_cast<std::size_t>(nominal_end - read_start));

  DecodedText decoded =
      decode_text(std::string_view(buffer).substr(cut_start, cut_end - cut_start), section == 0);

  SectionText out;
  out.path = std::move(canonical);
  out.text = std::move(decoded.text);
  out.had_bom = decoded.had_bom;
  out.crlf = decoded.crlf;
  out.invalid_utf8 = decoded.invalid_utf8;
  if (count == 1 && !out.invalid_utf8) out.raw_bytes = std::move(buffer);
  out.section = section;
  out.section_count = count;
  return out;
}

}  // namespace inkleaf::markdown_io
