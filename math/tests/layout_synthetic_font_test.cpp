// Stretched glyphs, wide accents and accent attachment on a small made-up
// font: a character map, advances and a MATH table of horizontal size
// variants, one glyph assembly and top-accent attachments.
#include <gtest/gtest.h>

#include <map>

#include "layout/box_builders.h"
#include "layout/chars.h"
#include "layout/node_layout.h"
#include "layout_test_support.h"
#include "sfnt_builder.h"

namespace inkleaf::math {
namespace {

using namespace testing;

// Glyphs (advances in units of 1/1000 em).
enum : uint16_t {
  kArrow = 1, kArrowV1, kArrowV2, kArrowV3,  // 500; variants 2000, 800, 1200
  kLeft = 5, kLeftV1, kLeftV2,               // 500; two variants of 1200
  kBoth = 8, kPartL, kPartX, kPartR,         // 500; assembly parts 300, 500, 400
  kHat = 12, kHatZero, kHatV1, kHatV2, kHatV3, kHatV4,  // 250; variants 0, 500, 1000, 1500, 2000
  kGlyphCount = 18,
};
const std::vector<uint16_t> kAdvances = {0,   500, 2000, 800, 1200, 500, 1200, 1200, 500,
                                         300, 500, 400,  250, 0,    500, 1000, 1500, 2000};

std::string coverage(const std::vector<uint16_t>& glyphs) {
  std::string s;
  app16(s, 1);
  app16(s, uint16_t(glyphs.size()));
  for (uint16_t g : glyphs) app16(s, g);
  return s;
}

std::string cmap(const std::map<char32_t, uint16_t>& m) {
  std::string sub;
  app16(sub, 12);
  app16(sub, 0);
  app32(sub, uint32_t(16 + 12 * m.size()));
  app32(sub, 0);
  app32(sub, uint32_t(m.size()));
  for (const auto& [c, g] : m) {
    app32(sub, c);
    app32(sub, c);
    app32(sub, g);
  }
  std::string s;
  app16(s, 0);
  app16(s, 1);
  app16(s, 3);
  app16(s, 10);
  app32(s, 12);
  return s + sub;
}

struct Construction {
  std::vector<uint16_t> variants;
  std::vector<GlyphPart> parts;
};

std::string construction(const Construction& c) {
  std::string s;
  app16(s, 0);  // assembly offset, patched
  app16(s, uint16_t(c.variants.size()));
  for (uint16_t v : c.variants) {
    app16(s, v);
    app16(s, kAdvances[v]);
  }
  if (!c.parts.empty()) {
    put16(s, 0, uint16_t(s.size()));
    app16(s, 0);
    app16(s, 0);  // italics correction
    app16(s, uint16_t(c.parts.size()));
    for (const auto& p : c.parts) {
      app16(s, p.glyph);
      app16(s, p.start_connector_length);
      app16(s, p.end_connector_length);
      app16(s, p.full_advance);
      app16(s, p.extender ? 1 : 0);
    }
  }
  return s;
}

std::string math_table(const std::map<uint16_t, int16_t>& attachments,
                       const std::vector<std::pair<uint16_t, Construction>>& horizontal) {
  // Glyph info: only the top-accent attachments.
  std::string info(8, '\0');
  put16(info, 2, 8);
  std::string att;
  app16(att, 0);  // coverage offset, patched
  app16(att, uint16_t(attachments.size()));
  for (const auto& [g, v] : attachments) {
    app16(att, uint16_t(v));
    app16(att, 0);
  }
  put16(att, 0, uint16_t(att.size()));
  std::vector<uint16_t> att_glyphs;
  for (const auto& [g, v] : attachments) att_glyphs.push_back(g);
  att += coverage(att_glyphs);
  info += att;

  std::string var;
  app16(var, 0);  // minConnectorOverlap
  app16(var, 0);  // vertical coverage
  app16(var, 0);  // horizontal coverage, patched
  app16(var, 0);
  app16(var, uint16_t(horizontal.size()));
  const std::size_t offs = var.size();
  for (std::size_t i = 0; i < horizontal.size(); ++i) app16(var, 0);
  std::vector<uint16_t> glyphs;
  for (std::size_t i = 0; i < horizontal.size(); ++i) {
    put16(var, offs + 2 * i, uint16_t(var.size()));
    var += construction(horizontal[i].second);
    glyphs.push_back(horizontal[i].first);
  }
  put16(var, 4, uint16_t(var.size()));
  var += coverage(glyphs);

  std::string m;
  app16(m, 1);
  app16(m, 0);
  app16(m, 0);                          // no constants
  app16(m, 10);                         // glyph info
  app16(m, uint16_t(10 + info.size()));  // variants
  return m + info + var;
}

const MathFont& made_up_font() {
  static const MathFont f = [] {
    SfntBuilder b = minimal_font(kGlyphCount);
    b.set("hmtx", hmtx_table(kAdvances));
    b.set("cmap", cmap({{0x2192, kArrow}, {0x2190, kLeft}, {0x2194, kBoth}, {0x0302, kHat}, {U'p', kPartL},
                        {U'q', kPartX}, {U'r', kPartR}}));
    b.set("MATH", math_table({{kPartL, 250}, {kPartX, 100}, {kPartR, -50}},
                             {{kArrow, {{kArrowV1, kArrowV2, kArrowV3}, {}}},
                              {kLeft, {{kLeftV1, kLeftV2}, {}}},
                              {kBoth, {{}, {{kPartL, 0, 100, 300, false}, {kPartX, 100, 100, 500, true},
                                            {kPartR, 100, 0, 400, false}}}},
                              {kHat, {{kHatZero, kHatV1, kHatV2, kHatV3, kHatV4}, {}}}}));
    auto font = math_font_load(keep(b.build()));
    EXPECT_TRUE(font.ok());
    return std::move(font).value();
  }();
  return f;
}

LayoutContext made_up_ctx() { return make_layout_context(made_up_constants(), D(12), &made_up_font(), nullptr); }

MathBox glyph_of(const LayoutContext& ctx, char32_t c) { return std::move(layout_char(ctx, c, Style::Text)).value(); }

TEST(SyntheticFont, HorizontalVariants) {
  const LayoutContext ctx = made_up_ctx();
  struct Case {
    char32_t c;
    Dim target, width;
    uint16_t glyph;
  };
  const Case cases[] = {
      {0x2192, D(1), D(6, 5), kArrowV3},   // the narrowest that reaches
      {0x2192, D(1, 4), D(1, 2), kArrow},  // the glyph itself
      {0x2192, D(3), D(2), kArrowV1},      // none reaches: the widest, no assembly
      {0x2190, D(1), D(6, 5), kLeftV1},    // equal widths: the first
  };
  for (const auto& c : cases) {
    auto r = assemble_horizontal(ctx, glyph_of(ctx, c.c), c.target, Style::Text);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->width, c.width);
    EXPECT_EQ(r->glyph_id, c.glyph);
  }
}

TEST(SyntheticFont, HorizontalAssembly) {
  const LayoutContext ctx = made_up_ctx();
  auto r = assemble_horizontal(ctx, glyph_of(ctx, 0x2194), D(9, 5), Style::Text);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->kind, MathBox::HList);
  EXPECT_EQ(r->width, D(9, 5));
  ASSERT_EQ(r->children.size(), 9u);  // left, 3 extenders, right and 4 kerns
  EXPECT_EQ(r->children[0].glyph_id, kPartL);
  EXPECT_EQ(r->children[1].width, -D(1, 10));
  EXPECT_EQ(r->children[8].glyph_id, kPartR);
  for (Dim t : {D(19, 10), D(2)}) {
    auto four = assemble_horizontal(ctx, glyph_of(ctx, 0x2194), t, Style::Text);
    EXPECT_EQ(four->width, D(11, 5));
    EXPECT_EQ(four->children.size(), 11u);
  }
  // Script size: the overlaps scale with the style.
  auto s = assemble_horizontal(ctx, std::move(layout_char(ctx, 0x2194, Style::Script)).value(), D(2), Style::Script);
  EXPECT_EQ(s->children[1].width, -D(7, 100));
  EXPECT_EQ(s->children.size(), 2u * (2 + 6) - 1);
}

TEST(SyntheticFont, WideAccentVariants) {
  const LayoutContext ctx = made_up_ctx();
  struct Case {
    Dim accent, target, want;
  };
  const Case cases[] = {
      {D(1, 4), D(3, 4), D(1)}, {D(1, 4), D(1), D(1)}, {D(1, 4), D(5), D(2)},
      {D(1, 4), D(1, 8), D(1, 4)}, {D(3), D(1), D(1)},
  };
  for (const auto& c : cases) {
    auto r = layout_wide_accent(ctx, make_rule(c.accent, D(1, 10), D(0)), c.target, AccentKind::widehat, Style::Text);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->width, c.want) << format_dim(c.target);
  }
  // widetilde's U+0303 is not in this font.
  EXPECT_EQ(layout_wide_accent(ctx, make_rule(D(1), D(1), D(0)), D(1), AccentKind::widetilde, Style::Text).error(),
            MathError(FontError::missing_glyph(0x0303)));
}

TEST(SyntheticFont, AccentAttachment) {
  const LayoutContext ctx = made_up_ctx();
  auto g = [](uint16_t id, Dim w) { return make_glyph_box(D(1), U'p', id, w, D(1, 2), D(0), D(0)); };
  const MathBox base = g(kPartL, D(1, 2));    // attachment 250
  const MathBox accent = g(kPartX, D(3, 10)); // attachment 100
  EXPECT_EQ(accent_offset(ctx, base, accent, AccentKind::bar), D(3, 20));
  EXPECT_EQ(accent_offset(ctx, base, accent, AccentKind::acute), D(9, 40));
  EXPECT_EQ(accent_offset(ctx, base, accent, AccentKind::grave), D(3, 40));
  EXPECT_EQ(accent_offset(ctx, base, accent, AccentKind::vec), D(1, 5));
  const MathBox plain_accent = g(kArrow, D(3, 10));  // no attachment
  EXPECT_EQ(accent_offset(ctx, g(kPartX, D(1, 2)), plain_accent, AccentKind::bar), D(1, 10) - D(3, 20));
  EXPECT_EQ(accent_offset(ctx, g(kArrow, D(1, 2)), accent, AccentKind::bar), D(1, 4) - D(1, 10));
  EXPECT_EQ(accent_offset(ctx, g(kPartR, D(1, 2)), accent, AccentKind::bar), -D(3, 20));
  // A list's first glyph decides, whatever stands before it.
  std::vector<MathBox> pair;
  pair.push_back(g(kPartL, D(1, 2)));
  pair.push_back(g(kArrow, D(1, 2)));
  MathBox ab = measure_box_list(std::move(pair));
  EXPECT_EQ(accent_offset(ctx, ab, plain_accent, AccentKind::bar), D(1, 4) - D(3, 20));
  // Stretched placement: only a sole glyph's attachment counts.
  EXPECT_EQ(stretch_accent_offset(ctx, ab, plain_accent, Style::Text), D(1, 2) - D(3, 20));
  std::vector<MathBox> kerned;
  kerned.push_back(make_kern(D(1, 10)));
  kerned.push_back(g(kPartL, D(1, 2)));
  kerned.push_back(empty_box());
  EXPECT_EQ(stretch_accent_offset(ctx, measure_box_list(std::move(kerned)), plain_accent, Style::Text),
            D(1, 4) - D(3, 20));
  EXPECT_EQ(stretch_accent_offset(ctx, g(kPartL, D(1, 2)), accent, Style::Script), (D(1, 4) - D(1, 10)) * D(7, 10));
}

}  // namespace
}  // namespace inkleaf::math
