#include <gtest/gtest.h>

#include "font/builtin_font.h"
#include "font/glyph_info.h"
#include "font/math_font.h"
#include "sfnt_builder.h"

namespace inkleaf::math {
namespace {

using testing::SfntBuilder;

const MathFont& builtin() {
  static const MathFont f = *math_font_parse(embedded::stix_two_math_otf());
  return f;
}

TEST(FontTables, BuiltinHeaderValues) {
  EXPECT_EQ(embedded::stix_two_math_otf().size(), 838652u);
  const MathFont& f = builtin();
  EXPECT_EQ(f.units_per_em, 1000);
  EXPECT_EQ(f.num_glyphs, 6760);
  ASSERT_TRUE(f.sx_height.has_value());
  EXPECT_EQ(*f.sx_height, 473);
  EXPECT_EQ(f.ascender, 762);
  EXPECT_EQ(f.descender, -238);
  ASSERT_TRUE(f.math_table.has_value());
  EXPECT_EQ(f.math_table->data.size(), 27408u);
  EXPECT_EQ(f.math_table->constants_offset, std::optional<uint16_t>(10));
  EXPECT_EQ(f.math_table->glyph_info_offset, std::optional<uint16_t>(224));
  EXPECT_EQ(f.math_table->variants_offset, std::optional<uint16_t>(21340));
  EXPECT_FALSE(f.glyph_fallback);
}

TEST(FontTables, BuiltinSstyAlternates) {
  const auto& v = builtin().ssty_alternates;
  ASSERT_EQ(v.size(), 529u);
  for (std::size_t i = 0; i < v.size(); ++i) {
    EXPECT_TRUE(v[i].alternates[0].has_value());
    EXPECT_TRUE(v[i].alternates[1].has_value());
    if (i) {
      EXPECT_LT(v[i - 1].glyph, v[i].glyph);
    }
  }
}

TEST(FontTables, BuiltinVariantsAndParts) {
  const MathFont& f = builtin();
  EXPECT_EQ(glyph_size_variants(f, 1060, false),
            (std::vector<uint16_t>{1060, 1060, 1381, 1382, 1383, 1384}));
  auto parts = horizontal_assembly_parts(f, 746);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].glyph, 1425);
  EXPECT_EQ(parts[0].start_connector_length, 1000);
  EXPECT_EQ(parts[0].end_connector_length, 1000);
  EXPECT_EQ(parts[0].full_advance, 451);
  EXPECT_TRUE(parts[0].extender);
  EXPECT_EQ(parts[1].glyph, 1425);
  EXPECT_FALSE(parts[1].extender);
  // A glyph without a horizontal construction.
  auto a = f.face.nominal_glyph(U'a');
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(glyph_size_variants(f, *a, true), std::vector<uint16_t>{*a});
  EXPECT_TRUE(horizontal_assembly_parts(f, *a).empty());
}

TEST(FontTables, BuiltinConstructionCounts) {
  // Every construction lists the glyph itself first.
  const MathFont& f = builtin();
  int vertical = 0, horizontal = 0;
  for (uint32_t g = 0; g < f.num_glyphs; ++g) {
    for (bool h : {false, true}) {
      auto c = read_glyph_construction(f, g, h);
      if (!c) continue;
      (h ? horizontal : vertical)++;
      ASSERT_FALSE(c->variants.empty());
      EXPECT_EQ(c->variants[0], g);
    }
  }
  EXPECT_EQ(vertical, 118);
  EXPECT_EQ(horizontal, 47);
}

TEST(FontTables, BuiltinControlBoxes) {
  const MathFont& f = builtin();
  auto b = f.face.control_box(5694);
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(b->y_max, 725.0f);
  auto d = f.face.control_box(4075);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(int(d->y_min), -201);
  EXPECT_FALSE(f.face.control_box(1).has_value());
  EXPECT_FALSE(f.face.control_box(2).has_value());
  EXPECT_FALSE(f.face.control_box(6760).has_value());
}

TEST(FontTables, DamagedFontsRefused) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  auto font = [](auto edit) {
    SfntBuilder b = testing::minimal_font();
    edit(b);
    return b.build();
  };
  std::vector<Case> cases = {
      {"empty", ""},
      {"collection", font([](SfntBuilder& b) { b.version = 0x74746366; })},
      {"unknown tag", font([](SfntBuilder& b) { b.version = 0x12345678; })},
      {"units per em 0", font([](SfntBuilder& b) { b.set("head", testing::head_table(0)); })},
      {"no head", font([](SfntBuilder& b) { b.remove("head"); })},
      {"short head", font([](SfntBuilder& b) { b.set("head", testing::head_table(1000).substr(0, 53)); })},
      {"no hhea", font([](SfntBuilder& b) { b.remove("hhea"); })},
      {"short hhea", font([](SfntBuilder& b) { b.set("hhea", std::string(35, '\0')); })},
      {"no maxp", font([](SfntBuilder& b) { b.remove("maxp"); })},
      {"short maxp", font([](SfntBuilder& b) { b.set("maxp", testing::maxp_table(4).substr(0, 5)); })},
  };
  // A directory that claims more tables than the data holds.
  {
    std::string s = testing::minimal_font().build();
    testing::put16(s, 4, 200);
    cases.push_back({"directory past end", s});
  }
  // A table whose offset runs past the end of the data counts as missing.
  {
    std::string s = testing::minimal_font().build();
    testing::put32(s, 12 + 8, uint32_t(s.size()));  // first record: head
    cases.push_back({"head offset past end", s});
  }
  // Truncated in the middle of the tables.
  cases.push_back({"truncated", testing::minimal_font().build().substr(0, 80)});
  for (const auto& c : cases) {
    EXPECT_FALSE(math_font_parse(c.bytes).has_value()) << c.name;
  }
}

TEST(FontTables, AcceptedVariants) {
  SfntBuilder b = testing::minimal_font();
  b.version = 0x74727565;  // 'true'
  auto f = math_font_parse(testing::keep(b.build()));
  ASSERT_TRUE(f.has_value());
  EXPECT_FALSE(f->sx_height.has_value());
  EXPECT_FALSE(f->math_table.has_value());
  EXPECT_TRUE(f->ssty_alternates.empty());
  b.version = 0x00010000;
  EXPECT_TRUE(math_font_parse(testing::keep(b.build())).has_value());
  // Unsorted directory still finds its tables.
  SfntBuilder u = testing::minimal_font();
  std::swap(u.tables[0], u.tables[3]);
  EXPECT_TRUE(math_font_parse(testing::keep(u.build())).has_value());
}

TEST(FontTables, Os2Versions) {
  struct Case {
    uint16_t version;
    std::size_t length;
    std::optional<int16_t> expect;
  };
  const Case cases[] = {
      {0, 78, std::nullopt}, {1, 86, std::nullopt}, {2, 96, 450}, {4, 96, 450},
      {4, 90, std::nullopt}, {5, 100, 450}, {5, 96, std::nullopt}, {3, 96, 0},
  };
  for (const auto& c : cases) {
    SfntBuilder b = testing::minimal_font();
    b.set("OS/2", testing::os2_table(c.version, c.length, c.expect.value_or(450)));
    auto f = math_font_parse(testing::keep(b.build()));
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->sx_height, c.expect) << c.version << " " << c.length;
  }
}

TEST(FontTables, MathHeader) {
  auto math = [](uint16_t major, uint16_t minor, std::size_t length) {
    std::string s(length, '\0');
    if (length >= 2) testing::put16(s, 0, major);
    if (length >= 4) testing::put16(s, 2, minor);
    if (length >= 6) testing::put16(s, 4, 10);
    if (length >= 8) testing::put16(s, 6, 20);
    if (length >= 10) testing::put16(s, 8, 30);
    return s.substr(0, length);
  };
  auto load = [&](std::string body) {
    SfntBuilder b = testing::minimal_font();
    b.set("MATH", std::move(body));
    return *math_font_parse(testing::keep(b.build()));
  };
  EXPECT_FALSE(load(math(2, 0, 12)).math_table.has_value());
  EXPECT_FALSE(load(math(1, 0, 1)).math_table.has_value());
  auto m9 = load(math(1, 0, 9)).math_table;
  ASSERT_TRUE(m9.has_value());
  EXPECT_EQ(m9->constants_offset, std::optional<uint16_t>(10));
  EXPECT_EQ(m9->glyph_info_offset, std::optional<uint16_t>(20));
  EXPECT_FALSE(m9->variants_offset.has_value());
  EXPECT_EQ(m9->data.size(), 9u);
  auto m = load(math(1, 7, 12)).math_table;
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->variants_offset, std::optional<uint16_t>(30));
  auto zero = math(1, 0, 12);
  testing::put16(zero, 4, 0);
  EXPECT_FALSE(load(zero).math_table->constants_offset.has_value());
}

// GSUB with one feature list and lookups built from parts.
struct GsubBuilder {
  struct Feature {
    std::string tag;
    std::vector<uint16_t> lookups;
    bool bad_offset = false;
  };
  std::vector<Feature> features;
  std::vector<std::string> lookups;  // complete Lookup tables

  static std::string alt_subtable(const std::vector<uint16_t>& glyphs,
                                  const std::vector<std::vector<uint16_t>>& sets,
                                  bool zero_offset_for_empty = false) {
    // format 1, coverage format 1
    std::string s;
    testing::app16(s, 1);
    testing::app16(s, 0);  // coverage offset, patched
    testing::app16(s, uint16_t(sets.size()));
    std::size_t set_offsets = s.size();
    for (std::size_t i = 0; i < sets.size(); ++i) testing::app16(s, 0);
    for (std::size_t i = 0; i < sets.size(); ++i) {
      if (zero_offset_for_empty && sets[i].empty()) continue;
      testing::put16(s, set_offsets + 2 * i, uint16_t(s.size()));
      testing::app16(s, uint16_t(sets[i].size()));
      for (uint16_t g : sets[i]) testing::app16(s, g);
    }
    testing::put16(s, 2, uint16_t(s.size()));
    testing::app16(s, 1);
    testing::app16(s, uint16_t(glyphs.size()));
    for (uint16_t g : glyphs) testing::app16(s, g);
    return s;
  }
  static std::string lookup(uint16_t type, const std::vector<std::string>& subtables) {
    std::string s;
    testing::app16(s, type);
    testing::app16(s, 0);
    testing::app16(s, uint16_t(subtables.size()));
    std::size_t offs = s.size();
    for (std::size_t i = 0; i < subtables.size(); ++i) testing::app16(s, 0);
    for (std::size_t i = 0; i < subtables.size(); ++i) {
      testing::put16(s, offs + 2 * i, uint16_t(s.size()));
      s += subtables[i];
    }
    return s;
  }
  static std::string extension(uint16_t type, const std::string& sub) {
    std::string s;
    testing::app16(s, 1);
    testing::app16(s, type);
    testing::app32(s, 8);
    return s + sub;
  }
  std::string build() const {
    std::string fl;
    testing::app16(fl, uint16_t(features.size()));
    std::vector<std::size_t> rec_at;
    for (const auto& f : features) {
      fl += f.tag;
      rec_at.push_back(fl.size());
      testing::app16(fl, 0);
    }
    for (std::size_t i = 0; i < features.size(); ++i) {
      testing::put16(fl, rec_at[i], features[i].bad_offset ? 0xFFF0 : uint16_t(fl.size()));
      testing::app16(fl, 0);
      testing::app16(fl, uint16_t(features[i].lookups.size()));
      for (uint16_t l : features[i].lookups) testing::app16(fl, l);
    }
    std::string ll;
    testing::app16(ll, uint16_t(lookups.size()));
    std::size_t offs = ll.size();
    for (std::size_t i = 0; i < lookups.size(); ++i) testing::app16(ll, 0);
    for (std::size_t i = 0; i < lookups.size(); ++i) {
      testing::put16(ll, offs + 2 * i, uint16_t(ll.size()));
      ll += lookups[i];
    }
    std::string g;
    testing::app16(g, 1);
    testing::app16(g, 0);
    testing::app16(g, 0);                           // script list
    testing::app16(g, 10);                          // feature list
    testing::app16(g, uint16_t(10 + fl.size()));    // lookup list
    return g + fl + ll;
  }
};

std::vector<SstyAlternates> ssty_of(const GsubBuilder& g) {
  SfntBuilder b = testing::minimal_font();
  b.set("GSUB", g.build());
  return math_font_parse(testing::keep(b.build()))->ssty_alternates;
}

TEST(FontTables, SstyRules) {
  using G = GsubBuilder;
  G g;
  g.lookups.push_back(G::lookup(3, {G::alt_subtable({5, 7, 9}, {{50, 51}, {70}, {}})}));
  g.lookups.push_back(G::lookup(3, {G::alt_subtable({5, 8}, {{60, 61}, {80, 81, 82}})}));
  g.lookups.push_back(G::lookup(1, {G::alt_subtable({3}, {{30, 31}})}));          // single subst
  g.lookups.push_back(G::lookup(7, {G::extension(3, G::alt_subtable({11}, {{110, 111}}))}));
  g.lookups.push_back(G::lookup(3, {G::alt_subtable({12}, {{120, 121}})}));       // only aalt
  g.features.push_back({"aalt", {4}});
  g.features.push_back({"ssty", {0, 99, 1, 2, 3}});
  g.features.push_back({"ssty", {4}, true});  // offset outside the feature list
  auto v = ssty_of(g);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].glyph, 5);
  EXPECT_EQ(v[0].alternates[0], std::optional<uint16_t>(50));  // first subtable wins
  EXPECT_EQ(v[0].alternates[1], std::optional<uint16_t>(51));
  EXPECT_EQ(v[1].glyph, 7);
  EXPECT_EQ(v[1].alternates[0], std::optional<uint16_t>(70));
  EXPECT_FALSE(v[1].alternates[1].has_value());
  EXPECT_EQ(v[2].glyph, 8);
  EXPECT_EQ(v[2].alternates[1], std::optional<uint16_t>(81));
  EXPECT_EQ(v[3].glyph, 11);  // reached through an extension
  EXPECT_EQ(v[3].alternates[0], std::optional<uint16_t>(110));
  // glyph 9 has an empty set: no entry; glyph 12 only through 'aalt'.
  for (const auto& e : v) {
    EXPECT_NE(e.glyph, 9);
    EXPECT_NE(e.glyph, 12);
    EXPECT_NE(e.glyph, 3);
  }
}

TEST(FontTables, SstyEmptyAndZeroOffsets) {
  using G = GsubBuilder;
  G g;
  g.lookups.push_back(G::lookup(3, {G::alt_subtable({5, 6}, {{}, {60}}, true)}));
  g.features.push_back({"ssty", {0}});
  auto v = ssty_of(g);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].glyph, 6);
  G none;
  none.lookups.push_back(G::lookup(3, {G::alt_subtable({5}, {{50}})}));
  none.features.push_back({"liga", {0}});
  EXPECT_TRUE(ssty_of(none).empty());
}

}  // namespace
}  // namespace inkleaf::math
