#include "plugins/math_cjk/cjk_fallback.h"

#include <charconv>
#include <random>

#include "plugins/text_hash.h"

namespace inkleaf::plugins::math_cjk {

const std::array<std::string_view, 7> cjk_fallback_families = {
    "Microsoft YaHei",   "Microsoft JhengHei", "SimSun",      "Noto Sans CJK SC",
    "Source Han Sans SC", "DengXian",          "SimSun-ExtB",
};

bool in_fallback_ranges(char32_t c) {
  static constexpr std::pair<char32_t, char32_t> ranges[] = {
      {0x2000, 0x214F}, {0x2E80, 0x303F}, {0x3100, 0x312F}, {0x31A0, 0x31BF},   {0x3400, 0x4DBF},
      {0x4E00, 0x9FFF}, {0xF900, 0xFAFF}, {0xFE30, 0xFE4F}, {0xFF01, 0xFFEF}, {0x20000, 0x323AF},
  };
  for (const auto& [lo, hi] : ranges)
    if (c >= lo && c <= hi) return true;
  return false;
}

std::string format_float(float v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

void write_glyph_path(const std::vector<Contour>& outline, std::string& text) {
  auto pt = [&text](const OutlinePoint& p) {
    text += format_float(p.x);
    text += ' ';
    text += format_float(p.y);
  };
  for (const Contour& c : outline) {
    if (c.empty()) continue;
    text += 'M';
    pt(c[0]);
    std::size_t i = 1;
    const std::size_t n = c.size();
    while (i < n) {
      if (!c[i].flag) {
        text += 'L';
        pt(c[i]);
        i += 1;
      } else if (i + 1 < n && !c[i + 1].flag) {
        text += 'Q';
        pt(c[i]);
        text += ' ';
        pt(c[i + 1]);
        i += 2;
      } else if (i + 2 < n) {
        text += 'C';
        pt(c[i]);
        text += ' ';
        pt(c[i + 1]);
        text += ' ';
        pt(c[i + 2]);
        i += 3;
      } else {
        break;  // a control point without its end point
      }
    }
    text += 'Z';
  }
}

std::size_t FallbackState::Hasher::operator()(char32_t c) const {
  std::uint32_t v = static_cast<std::uint32_t>(c);
  return static_cast<std::size_t>(siphash13(k0, k1, &v, sizeof v));
}

namespace {
FallbackState::Hasher random_hasher() {
  std::random_device rd;
  auto draw = [&rd] { return (static_cast<std::uint64_t>(rd()) << 32) | rd(); };
  return {draw(), draw()};
}
}  // namespace

FallbackState::FallbackState()
    : families(cjk_fallback_families.begin(), cjk_fallback_families.end()),
      open_source(system_font_source),
      cache(16, random_hasher()) {}

FallbackState::~FallbackState() = default;

std::optional<GlyphPath> load_cjk_glyph(FallbackState& state, char32_t c) {
  for (auto& font : state.fonts)
    if (auto g = font->glyph_path(c)) return g;
  const std::size_t total = state.families.size();
  if (state.families_tried >= total) return std::nullopt;
  if (!state.source) {
    state.source_opens += 1;
    if (state.open_source) state.source = state.open_source();
  }
  while (state.families_tried < total) {
    const std::string& name = state.families[state.families_tried];
    state.families_tried += 1;
    if (!state.source) continue;
    std::unique_ptr<SystemFont> font = state.source->match(name);
    if (!font) continue;
    std::optional<GlyphPath> g = font->glyph_path(c);
    state.fonts.push_back(std::move(font));
    if (g) return g;
  }
  return std::nullopt;
}

std::shared_ptr<const GlyphPath> cjk_glyph_cached(FallbackState& state, char32_t c) {
  if (auto it = state.cache.find(c); it != state.cache.end()) return it->second;
  std::shared_ptr<const GlyphPath> g;
  if (auto found = load_cjk_glyph(state, c)) g = std::make_shared<const GlyphPath>(std::move(*found));
  if (state.cache.size() >= 1024) state.cache.clear();
  state.cache.emplace(c, g);
  return g;
}

FallbackState& thread_fallback_state() {
  thread_local FallbackState state;
  return state;
}

std::shared_ptr<const GlyphPath> cjk_glyph_fallback(char32_t c) {
  if (!in_fallback_ranges(c)) return nullptr;
  return cjk_glyph_cached(thread_fallback_state(), c);
}

}  // namespace inkleaf::plugins::math_cjk
