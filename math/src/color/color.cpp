#include "color/color.h"

#include <array>
#include <mutex>

#include "util/utf8.h"

namespace inkleaf::embedded {
std::string_view dvipsnames_tsv();
}

namespace inkleaf::math {

namespace {

constexpr std::string_view kDvipsHeader = "name\tc\tm\ty\tk";

const Dim kZero = Dim::zero();
const Dim kOne = Dim::from_int(1);

// Largest n in 0..255 whose threshold(n) <= v, by a binary search over
// the eight bits; threshold is exact, so nothing can overflow.
template <class Threshold>
std::uint8_t search_channel(const Dim& v, Threshold threshold) {
  unsigned result = 0;
  for (unsigned cand = 128; cand >= 1; cand >>= 1) {
    unsigned next = result + cand;
    if (next > 255) next = 255;
    if (dim_le(threshold(next), v)) result = next;
  }
  return static_cast<std::uint8_t>(result);
}

// v rounded down to a multiple of 2^-60; nan when |v| >= 2^60. Used only
// when an exact product of long decimals does not fit in 128 bits.
Dim approximate(const Dim& v) {
  if (v.nan) return v;
  bool negative = v.num < 0;
  u128 n = negative ? static_cast<u128>(0) - static_cast<u128>(v.num) : static_cast<u128>(v.num);
  u128 d = static_cast<u128>(v.den);
  u128 q = n / d, r = n % d;
  if (q >= (static_cast<u128>(1) << 60)) return Dim::make_nan();
  for (int i = 0; i < 60; ++i) {
    q <<= 1;
    r <<= 1;
    if (r >= d) {
      r -= d;
      q |= 1;
    }
  }
  i128 num = static_cast<i128>(q);
  return Dim::from_ratio(negative ? -num : num, static_cast<i128>(1) << 60);
}

Dim product_of_complements(const Dim& a, const Dim& k) {
  Dim x = kOne - a;
  Dim y = kOne - k;
  Dim p = x * y;
  if (p.nan && !x.nan && !y.nan) p = approximate(x) * approximate(y);
  return p;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

}  // namespace

std::string color_hex(const Color& c) {
  static const char* digits = "0123456789abcdef";
  std::string s = "#";
  for (std::uint8_t v : {c.red, c.green, c.blue}) {
    s += digits[v >> 4];
    s += digits[v & 15];
  }
  return s;
}

std::uint8_t floor_channel(const Dim& v) {
  return search_channel(v, [](unsigned n) { return Dim::from_int(n); });
}

Result<std::uint8_t> unit_channel(const Dim& v) {
  if (v.nan) return MathError::malformed("color component NaN");
  Dim c = v;
  if (dim_lt(c, kZero)) c = kZero;
  if (dim_gt(c, kOne)) c = kOne;
  // The largest n with n <= 255 c + 1/2, i.e. (2n - 1) / 510 <= c. The
  // comparison is exact for any length of decimals (255 c + 1/2 itself
  // may not fit in 128 bits).
  return search_channel(c, [](unsigned n) { return Dim::from_ratio(2 * static_cast<i128>(n) - 1, 510); });
}

Result<std::uint8_t> rgb255_channel(const Dim& v) {
  if (v.nan) return MathError::malformed("RGB component NaN");
  if (dim_lt(v, kZero) || dim_gt(v, Dim::from_int(255))) return MathError::malformed("RGB component out of 0..255");
  // The largest n with n <= v + 1/2, i.e. (2n - 1) / 2 <= v.
  return search_channel(v, [](unsigned n) { return Dim::from_ratio(2 * static_cast<i128>(n) - 1, 2); });
}

Result<Color> cmyk_to_color(const Dim& c, const Dim& m, const Dim& y, const Dim& k) {
  Result<std::uint8_t> r = unit_channel(product_of_complements(c, k));
  if (!r) return std::move(r).error();
  Result<std::uint8_t> g = unit_channel(product_of_complements(m, k));
  if (!g) return std::move(g).error();
  Result<std::uint8_t> b = unit_channel(product_of_complements(y, k));
  if (!b) return std::move(b).error();
  return Color{*r, *g, *b};
}

Result<std::vector<Dim>> split_color_components(std::string_view spec, std::size_t n) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = spec.find(',', start);
    if (comma == std::string_view::npos) {
      pieces.push_back(spec.substr(start));
      break;
    }
    pieces.push_back(spec.substr(start, comma - start));
    start = comma + 1;
  }
  if (pieces.size() != n)
    return MathError::malformed("color spec `" + std::string(spec) + "` (need " + std::to_string(n) + " components)");
  std::vector<Dim> out;
  out.reserve(n);
  for (std::string_view p : pieces) out.push_back(parse_dim(p));
  return out;
}

Result<Color> parse_color_spec(std::string_view model_text, std::string_view spec_text, const NamedColors* table) {
  std::string_view model = trim_unicode(model_text);
  std::string_view spec = trim_unicode(spec_text);
  if (model == "rgb" || model == "RGB") {
    auto parts = split_color_components(spec, 3);
    if (!parts) return std::move(parts).error();
    std::array<std::uint8_t, 3> ch{};
    for (int i = 0; i < 3; ++i) {
      Result<std::uint8_t> v = model == "rgb" ? unit_channel((*parts)[i]) : rgb255_channel((*parts)[i]);
      if (!v) return std::move(v).error();
      ch[i] = *v;
    }
    return Color{ch[0], ch[1], ch[2]};
  }
  if (model == "HTML") {
    std::string_view hex = spec;
    while (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
    bool ok = hex.size() == 6;
    for (char c : hex) ok = ok && is_hex(c);
    if (!ok) return MathError::malformed("HTML color " + std::string(spec));
    auto pair = [&](int i) { return static_cast<std::uint8_t>(hex_value(hex[2 * i]) * 16 + hex_value(hex[2 * i + 1])); };
    return Color{pair(0), pair(1), pair(2)};
  }
  if (model == "cmyk") {
    auto parts = split_color_components(spec, 4);
    if (!parts) return std::move(parts).error();
    const auto& p = *parts;
    return cmyk_to_color(p[0], p[1], p[2], p[3]);
  }
  if (model == "gray") {
    auto parts = split_color_components(spec, 1);
    if (!parts) return std::move(parts).error();
    Result<std::uint8_t> v = unit_channel((*parts)[0]);
    if (!v) return std::move(v).error();
    return Color{*v, *v, *v};
  }
  if (model == "named") {
    const NamedColors& names = table ? *table : named_colors();
    auto it = names.find(spec);
    if (it == names.end()) return MathError::unsupported("named color " + std::string(spec));
    return it->second;
  }
  return MathError::unsupported("color model " + std::string(model));
}

std::vector<std::pair<std::string, Color>> load_named_colours(std::string_view text) {
  std::vector<std::string_view> lines;
  {
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t nl = text.find('\n', start);
      std::string_view line = nl == std::string_view::npos ? text.substr(start) : text.substr(start, nl - start);
      if (!line.empty() && line.back() == '\r' && nl != std::string_view::npos) line.remove_suffix(1);
      std::string_view trimmed = trim_unicode(line);
      if (!trimmed.empty() && trimmed.front() != '#') lines.push_back(line);
      if (nl == std::string_view::npos) break;
      start = nl + 1;
    }
  }
  if (lines.empty()) fatal_error("dvipsnames header");
  if (lines[0] != kDvipsHeader) fatal_error("dvipsnames.tsv schema");
  std::vector<std::pair<std::string, Color>> out;
  static constexpr std::array<std::string_view, 4> kColumns = {"c", "m", "y", "k"};
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string_view> cells;
    std::string_view line = lines[i];
    std::size_t start = 0;
    for (;;) {
      std::size_t tab = line.find('\t', start);
      if (tab == std::string_view::npos) {
        cells.push_back(line.substr(start));
        break;
      }
      cells.push_back(line.substr(start, tab - start));
      start = tab + 1;
    }
    std::array<Dim, 4> cmyk;
    for (std::size_t c = 0; c < 4; ++c) {
      if (cells.size() < c + 2) fatal_error(kColumns[c]);
      cmyk[c] = parse_dim(cells[c + 1]);
    }
    Result<Color> color = cmyk_to_color(cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
    if (!color) fatal_error("dvipsnames cmyk: " + color.error().debug());
    out.emplace_back(std::string(cells[0]), *color);
  }
  if (out.size() != 68) fatal_error("dvipsnames must be the full 68-color set");
  return out;
}

namespace {
const std::vector<std::pair<std::string, Color>>& dvips_colours() {
  static const std::vector<std::pair<std::string, Color>> list = load_named_colours(inkleaf::embedded::dvipsnames_tsv());
  return list;
}
}  // namespace

NamedColors build_named_colours() {
  NamedColors m;
  static const std::array<std::pair<std::string_view, Color>, 8> kBase = {{
      {"black", {0, 0, 0}},
      {"white", {255, 255, 255}},
      {"red", {255, 0, 0}},
      {"green", {0, 255, 0}},
      {"blue", {0, 0, 255}},
      {"cyan", {0, 255, 255}},
      {"magenta", {255, 0, 255}},
      {"yellow", {255, 255, 0}},
  }};
  for (const auto& [name, c] : kBase) m.insert_or_assign(std::string(name), c);
  for (const auto& [name, c] : dvips_colours()) m.insert_or_assign(name, c);
  return m;
}

const NamedColors& named_colors() {
  // Static locals are initialised once, with concurrent first callers
  // waiting for the one build.
  static const NamedColors table = build_named_colours();
  return table;
}

}  // namespace inkleaf::math
