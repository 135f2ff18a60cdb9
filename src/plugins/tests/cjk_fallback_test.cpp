// The CJK glyph fallback: ranges, the path writer, the family search and
// its cache, and the exact family match against the installed fonts.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "plugins/math_cjk/cjk_fallback.h"
#include "plugins/math_render.h"

namespace inkleaf::plugins::math_cjk {
namespace {

TEST(CjkRanges, BoundsAreInclusive) {
  const std::pair<char32_t, bool> cases[] = {
      {0x4E2D, true},  {0x0041, false}, {0x2150, false}, {0x214F, true},  {0x2000, true},   {0x31A0, true},
      {0x31BF, true},  {0x31C0, false}, {0xFF00, false}, {0xFF01, true},  {0xFFEF, true},   {0xFFF0, false},
      {0x20000, true}, {0x323AF, true}, {0x323B0, false}, {0x3130, false}, {0x3040, false},
  };
  for (auto [c, in] : cases) EXPECT_EQ(in_fallback_ranges(c), in) << std::hex << static_cast<unsigned>(c);
}

TEST(GlyphPathWriter, WritesCommandsWithoutSeparators) {
  std::string s;
  write_glyph_path({{{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}}}, s);
  EXPECT_EQ(s, "M0 0L100 0L100 100L0 100Z");
  s.clear();
  write_glyph_path({{{0, 0, 0}, {10, 0, 0}, {15, 5, 1}, {10, 10, 0}}, {}, {{1, 1, 0}, {2, 2, 1}, {3, 3, 1}, {4, 4, 0}}},
                   s);
  EXPECT_EQ(s, "M0 0L10 0Q15 5 10 10ZM1 1C2 2 3 3 4 4Z");
  s.clear();
  // A control point without its end point stops the contour.
  write_glyph_path({{{0, 0, 0}, {1, 1, 1}}}, s);
  EXPECT_EQ(s, "M0 0Z");
  EXPECT_EQ(format_float(-12.5f), "-12.5");
  EXPECT_EQ(format_float(0.25f), "0.25");
  EXPECT_EQ(format_float(100.0f), "100");
  EXPECT_EQ(format_float(0.1f), "0.1");
}

TEST(GlyphPathRecord, RoundsAdvanceAndBounds) {
  GlyphPath a = math::make_glyph_path("M0 0Z", 499.5, -12.3, -120.7, 880.2, 880.0, 1000);
  EXPECT_EQ(a.advance, 500);
  EXPECT_EQ(a.x_min, -13);
  EXPECT_EQ(a.y_min, -121);
  EXPECT_EQ(a.x_max, 881);
  EXPECT_EQ(a.y_max, 880);
  EXPECT_EQ(math::make_glyph_path("", -499.5, 0, 0, 0, 0, 1).advance, -500);
}

// A font source with made-up fonts: family name -> characters it has.
struct FakeSource : FontSource {
  std::map<std::string, std::u32string> installed;
  std::vector<std::string>* asked;
  struct Font : SystemFont {
    std::u32string chars;
    std::optional<GlyphPath> glyph_path(char32_t c) override {
      if (chars.find(c) == std::u32string::npos) return std::nullopt;
      return math::make_glyph_path("M0 0L1 1Z", 1000, 0, 0, 1000, 800, 1000);
    }
  };
  std::unique_ptr<SystemFont> match(std::string_view family) override {
    asked->push_back(std::string(family));
    auto it = installed.find(std::string(family));
    if (it == installed.end()) return nullptr;
    auto f = std::make_unique<Font>();
    f->chars = it->second;
    return f;
  }
};

void fake_source(FallbackState& s, std::map<std::string, std::u32string> installed, std::vector<std::string>* asked) {
  s.open_source = [installed, asked] {
    auto src = std::make_unique<FakeSource>();
    src->installed = installed;
    src->asked = asked;
    return std::unique_ptr<FontSource>(std::move(src));
  };
}

TEST(CjkSearch, NoFamilyInstalled) {
  std::vector<std::string> asked;
  FallbackState s;
  fake_source(s, {}, &asked);
  EXPECT_EQ(cjk_glyph_cached(s, 0x4E2D), nullptr);
  EXPECT_EQ(s.families_tried, 7u);
  EXPECT_EQ(asked.size(), 7u);
  EXPECT_EQ(asked[0], "Microsoft YaHei");
  EXPECT_EQ(cjk_glyph_cached(s, 0x6587), nullptr);
  EXPECT_EQ(asked.size(), 7u);
  EXPECT_EQ(s.source_opens, 1u);
}

TEST(CjkSearch, LoadsFamiliesOnlyAsNeededAndSearchesLoadedFontsFirst) {
  std::vector<std::string> asked;
  FallbackState s;
  fake_source(s, {{"SimSun", U"中"}, {"Noto Sans CJK SC", U"中文"}}, &asked);
  ASSERT_NE(cjk_glyph_cached(s, U'中'), nullptr);
  EXPECT_EQ(s.families_tried, 3u);  // YaHei, JhengHei, SimSun
  EXPECT_EQ(s.fonts.size(), 1u);
  ASSERT_NE(cjk_glyph_cached(s, U'文'), nullptr);
  EXPECT_EQ(s.families_tried, 4u);
  EXPECT_EQ(s.fonts.size(), 2u);
  // Not in any font: all families tried, the absence cached.
  EXPECT_EQ(cjk_glyph_cached(s, U'字'), nullptr);
  EXPECT_EQ(s.families_tried, 7u);
  const auto n = asked.size();
  EXPECT_EQ(cjk_glyph_cached(s, U'字'), nullptr);
  EXPECT_EQ(asked.size(), n);
  EXPECT_EQ(s.cache.size(), 3u);
}

TEST(CjkSearch, CacheClearsAt1024Entries) {
  std::vector<std::string> asked;
  FallbackState s;
  fake_source(s, {{"SimSun", U"中"}}, &asked);
  for (char32_t c = 0x4E00; c < 0x4E00 + 1024; ++c) cjk_glyph_cached(s, c);
  EXPECT_EQ(s.cache.size(), 1024u);
  cjk_glyph_cached(s, 0x4E00);  // a hit
  EXPECT_EQ(s.cache.size(), 1024u);
  cjk_glyph_cached(s, 0x6000);
  EXPECT_EQ(s.cache.size(), 1u);
  EXPECT_EQ(s.fonts.size(), 1u);
}

TEST(CjkSearch, OutsideTheRangesNothingIsTouched) {
  FallbackState& s = thread_fallback_state();
  const auto before = s.cache.size();
  EXPECT_EQ(cjk_glyph_fallback(U'A'), nullptr);
  EXPECT_EQ(cjk_glyph_fallback(0x2150), nullptr);
  EXPECT_EQ(s.cache.size(), before);
  EXPECT_EQ(s.source_opens, 0u);
}

// Against the fonts of this machine (scripts/install-deps installs
// fonts-noto-cjk): an installed family matches exactly, a missing one
// never gets a substitute.
TEST(SystemFonts, ExactFamilyMatchOrNone) {
  auto src = system_font_source();
  EXPECT_EQ(src->match("Microsoft YaHei"), nullptr);
  EXPECT_EQ(src->match("Noto Sans CJK"), nullptr);
  auto noto = src->match("Noto Sans CJK SC");
  ASSERT_NE(noto, nullptr);
  EXPECT_NE(src->match("noto sans cjk sc"), nullptr);
  std::optional<GlyphPath> g = noto->glyph_path(0x4E2D);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->units_per_em, 1000);
  EXPECT_GT(g->advance, 0);
  EXPECT_LT(g->x_min, g->x_max);
  EXPECT_LT(g->y_min, g->y_max);
  EXPECT_EQ(g->path.front(), 'M');
  EXPECT_EQ(g->path.back(), 'Z');
  EXPECT_FALSE(noto->glyph_path(U' '));  // no contours
  EXPECT_FALSE(noto->glyph_path(0x10FFFD));
}

TEST(SystemFonts, FormulasWithCjkTextTypeset) {
  FormulaCache cache;
  MathRender r = cache.render("\\text{中文} + 中 = x", 16.0f, true);
  ASSERT_TRUE(std::holds_alternative<MathSvg>(r));
  EXPECT_GT(std::get<MathSvg>(r).width, 40.0f);
}

}  // namespace
}  // namespace inkleaf::plugins::math_cjk
