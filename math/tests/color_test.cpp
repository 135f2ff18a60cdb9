#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "color/color.h"
#include "dim/dim.h"

namespace inkleaf::embedded {
std::string_view dvipsnames_tsv();
}

using namespace inkleaf::math;

namespace {

std::string show(const Result<Color>& r) {
  if (!r) return "error: " + r.error().message();
  return color_hex(*r);
}

std::string hex(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return color_hex(Color{r, g, b}); }

}  // namespace

TEST(Color, Models) {
  struct Case {
    const char* model;
    const char* spec;
    std::string want;
  };
  const Case cases[] = {
      {"named", "red", hex(255, 0, 0)},
      {"named", "Red", hex(255, 0, 0)},
      {"named", " Gray ", hex(128, 128, 128)},
      {" named ", "Brown", hex(102, 19, 0)},
      {"named", "gray", "error: unsupported: named color gray"},
      {"named", "RED", "error: unsupported: named color RED"},
      {"rgb", "1,0.5,0", hex(255, 128, 0)},
      {"rgb", "1.5,-1,0.5", hex(255, 0, 128)},
      {"rgb", " 0.1 , 0.2 ,1 ", hex(26, 51, 255)},
      {"gray", "0.5", hex(128, 128, 128)},
      {"gray", "2", hex(255, 255, 255)},
      {"RGB", "12.5,0,255", hex(13, 0, 255)},
      {"RGB", "254.4,0,0", hex(254, 0, 0)},
      {"RGB", "-0,0,0", hex(0, 0, 0)},
      {"RGB", "256,0,0", "error: malformed: RGB component out of 0..255"},
      {"RGB", "-1,0,0", "error: malformed: RGB component out of 0..255"},
      {"RGB", "x,0,0", "error: malformed: RGB component NaN"},
      {"HTML", "#FF8000", hex(255, 128, 0)},
      {"HTML", "FF8000", hex(255, 128, 0)},
      {"HTML", "##ff8000", hex(255, 128, 0)},
      {"HTML", "  ff8000  ", hex(255, 128, 0)},
      {"HTML", "#F80", "error: malformed: HTML color #F80"},
      {"HTML", "#GG8000", "error: malformed: HTML color #GG8000"},
      {"HTML", "ff80001", "error: malformed: HTML color ff80001"},
      {"cmyk", "0,1,1,0", hex(255, 0, 0)},
      {"cmyk", "0,0.81,1,0.60", hex(102, 19, 0)},
      {"cmyk", "2,0,0,0", hex(0, 255, 255)},
      {"cmyk", "1.5,0,0,1.5", hex(64, 0, 0)},
      {"cmyk", "0,0,0", "error: malformed: color spec `0,0,0` (need 4 components)"},
      {"rgb", "1,0", "error: malformed: color spec `1,0` (need 3 components)"},
      {"rgb", "1 0 0", "error: malformed: color spec `1 0 0` (need 3 components)"},
      {"rgb", "1,0,0,", "error: malformed: color spec `1,0,0,` (need 3 components)"},
      {"rgb", "1,x,0", "error: malformed: color component NaN"},
      {"rgb", "1,,0", "error: malformed: color component NaN"},
      {"gray", "nan", "error: malformed: color component NaN"},
      {"Rgb", "1,0,0", "error: unsupported: color model Rgb"},
      {"html", "ff0000", "error: unsupported: color model html"},
      {" hsb ", "1,0,0", "error: unsupported: color model hsb"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(parse_color_spec(c.model, c.spec)), c.want) << c.model << " " << c.spec;
}

TEST(Color, ErrorKinds) {
  Result<Color> unknown = parse_color_spec("named", "nope");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind, MathErrorKind::Unsupported);
  Result<Color> bad = parse_color_spec("HTML", "#F80");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, MathErrorKind::Malformed);
}

TEST(Color, LongDecimalsRoundExactly) {
  // 255 c + 1/2 does not fit in 128 bits for these components; the
  // channel still comes out exact instead of collapsing to 0.
  EXPECT_EQ(show(parse_color_spec("rgb", "0.99999999999999999999999999999999999999,0,0")), hex(255, 0, 0));
  EXPECT_EQ(show(parse_color_spec("gray", "0.99999999999999999999999999999999999999")), hex(255, 255, 255));
  EXPECT_EQ(show(parse_color_spec("rgb", "0.50196078431372549019607843137254901961,0,0")), hex(128, 0, 0));
  // Just below the rounding point 0.5/255 and just above it.
  EXPECT_EQ(show(parse_color_spec("gray", "0.00196078431372549019607843137254901960")), hex(0, 0, 0));
  EXPECT_EQ(show(parse_color_spec("gray", "0.00196078431372549019607843137254901961")), hex(1, 1, 1));
  EXPECT_EQ(show(parse_color_spec("cmyk", "0.00000000000000000000000000000000000001,0,0,"
                                          "0.00000000000000000000000000000000000001")),
            hex(255, 255, 255));
  EXPECT_EQ(show(parse_color_spec("RGB", "254.999999999999999999999999999999999,0,0")), hex(255, 0, 0));
}

TEST(Color, Channels) {
  struct Case {
    Dim v;
    int want;
  };
  const Case floors[] = {
      {Dim::make_nan(), 0},        {Dim::from_int(-3), 0}, {Dim::from_ratio(1, 2), 0}, {Dim::from_int(1), 1},
      {Dim::from_ratio(255, 2), 127}, {Dim::from_int(255), 255}, {Dim::from_int(1000), 255},
  };
  for (const Case& c : floors) EXPECT_EQ(floor_channel(c.v), c.want) << format_dim(c.v);
  const Case units[] = {
      {Dim::from_ratio(1, 2), 128}, {Dim::from_ratio(1, 10), 26}, {Dim::from_ratio(1, 5), 51},
      {Dim::from_int(1), 255},      {Dim::zero(), 0},            {Dim::from_int(-1), 0},
  };
  for (const Case& c : units) EXPECT_EQ(*unit_channel(c.v), c.want) << format_dim(c.v);
  EXPECT_EQ(unit_channel(Dim::make_nan()).error().message(), "malformed: color component NaN");
  Result<Color> nan_cmyk = cmyk_to_color(Dim::zero(), Dim::zero(), Dim::zero(), Dim::make_nan());
  EXPECT_EQ(nan_cmyk.error().message(), "malformed: color component NaN");
}

TEST(Color, SplitComponents) {
  auto parts = split_color_components("1,,0", 3);
  ASSERT_TRUE(parts);
  EXPECT_TRUE((*parts)[1].nan);
  EXPECT_EQ((*parts)[2], Dim::zero());
  EXPECT_FALSE(split_color_components("1,0,0,", 3));
  EXPECT_TRUE(split_color_components("", 1));
}

TEST(Color, DvipsTableMatchesItsConversion) {
  struct Row {
    const char* name;
    Color color;
  };
  const Row rows[] = {
      {"Apricot", {255, 173, 122}},
      {"Aquamarine", {46, 255, 179}},
      {"Bittersweet", {194, 48, 0}},
      {"Black", {0, 0, 0}},
      {"Blue", {0, 0, 255}},
      {"BlueGreen", {38, 255, 171}},
      {"BlueViolet", {34, 22, 245}},
      {"BrickRed", {184, 20, 11}},
      {"Brown", {102, 19, 0}},
      {"BurntOrange", {255, 125, 0}},
      {"CadetBlue", {97, 110, 196}},
      {"CarnationPink", {255, 94, 255}},
      {"Cerulean", {15, 227, 255}},
      {"CornflowerBlue", {89, 222, 255}},
      {"Cyan", {0, 255, 255}},
      {"Dandelion", {255, 181, 41}},
      {"DarkOrchid", {153, 51, 204}},
      {"Emerald", {0, 255, 128}},
      {"ForestGreen", {20, 224, 27}},
      {"Fuchsia", {124, 21, 235}},
      {"Goldenrod", {255, 230, 41}},
      {"Gray", {128, 128, 128}},
      {"Green", {0, 255, 0}},
      {"GreenYellow", {217, 255, 79}},
      {"JungleGreen", {3, 255, 122}},
      {"Lavender", {255, 133, 255}},
      {"LimeGreen", {128, 255, 0}},
      {"Magenta", {255, 0, 255}},
      {"Mahogany", {166, 25, 22}},
      {"Maroon", {173, 23, 55}},
      {"Melon", {255, 138, 128}},
      {"MidnightBlue", {3, 126, 145}},
      {"Mulberry", {165, 25, 250}},
      {"NavyBlue", {15, 117, 255}},
      {"OliveGreen", {55, 153, 8}},
      {"Orange", {255, 99, 33}},
      {"OrangeRed", {255, 0, 128}},
      {"Orchid", {173, 92, 255}},
      {"Peach", {255, 128, 77}},
      {"Periwinkle", {110, 115, 255}},
      {"PineGreen", {15, 191, 78}},
      {"Plum", {128, 0, 255}},
      {"ProcessBlue", {10, 255, 255}},
      {"Purple", {140, 36, 255}},
      {"RawSienna", {140, 39, 0}},
      {"Red", {255, 0, 0}},
      {"RedOrange", {255, 59, 33}},
      {"RedViolet", {157, 17, 168}},
      {"Rhodamine", {255, 46, 255}},
      {"RoyalBlue", {0, 128, 255}},
      {"RoyalPurple", {64, 26, 255}},
      {"RubineRed", {255, 0, 222}},
      {"Salmon", {255, 120, 158}},
      {"SeaGreen", {79, 255, 128}},
      {"Sepia", {77, 13, 0}},
      {"SkyBlue", {97, 255, 224}},
      {"SpringGreen", {189, 255, 61}},
      {"Tan", {219, 148, 112}},
      {"TealBlue", {35, 250, 165}},
      {"Thistle", {224, 105, 255}},
      {"Turquoise", {38, 255, 204}},
      {"Violet", {54, 31, 255}},
      {"VioletRed", {255, 48, 255}},
      {"White", {255, 255, 255}},
      {"WildStrawberry", {255, 10, 156}},
      {"Yellow", {255, 255, 0}},
      {"YellowGreen", {143, 255, 66}},
      {"YellowOrange", {255, 148, 0}},
  };
  const auto loaded = load_named_colours(inkleaf::embedded::dvipsnames_tsv());
  ASSERT_EQ(loaded.size(), 68u);
  for (std::size_t i = 0; i < 68; ++i) {
    EXPECT_EQ(loaded[i].first, rows[i].name);
    EXPECT_EQ(color_hex(loaded[i].second), color_hex(rows[i].color)) << rows[i].name;
    EXPECT_EQ(show(parse_color_spec("named", rows[i].name)), color_hex(rows[i].color)) << rows[i].name;
  }
}

TEST(Color, NamedTable) {
  const NamedColors& table = named_colors();
  EXPECT_EQ(table.size(), 76u);
  EXPECT_EQ(&table, &named_colors());
  for (const char* base : {"black", "white", "red", "green", "blue", "cyan", "magenta", "yellow"})
    EXPECT_EQ(table.count(base), 1u) << base;
  EXPECT_EQ(color_hex(table.at("magenta")), "#ff00ff");
  // A copy is independent: a definition in it changes nothing else.
  NamedColors copy = table;
  copy.insert_or_assign("red", Color{0, 0, 255});
  copy.insert_or_assign("mine", Color{0, 128, 255});
  EXPECT_EQ(show(parse_color_spec("named", "red", &copy)), "#0000ff");
  EXPECT_EQ(show(parse_color_spec("named", "mine", &copy)), "#0080ff");
  EXPECT_EQ(show(parse_color_spec("named", "red")), "#ff0000");
  EXPECT_EQ(show(parse_color_spec("named", "mine")), "error: unsupported: named color mine");
  // No fallback from the copy to the process-wide table.
  NamedColors empty;
  EXPECT_EQ(show(parse_color_spec("named", "red", &empty)), "error: unsupported: named color red");
}

TEST(Color, LoaderSkipsCommentsAndBlankLines) {
  std::string text = "# comment\r\n\nname\tc\tm\ty\tk\r\n";
  for (int i = 0; i < 68; ++i) text += "C" + std::to_string(i) + "\t0\t0\t0\t0.5\textra\n  # indented comment\n";
  auto rows = load_named_colours(text);
  ASSERT_EQ(rows.size(), 68u);
  EXPECT_EQ(rows[67].first, "C67");
  EXPECT_EQ(color_hex(rows[0].second), "#808080");
}

TEST(ColorDeathTest, LoaderChecks) {
  const std::string header = "name\tc\tm\ty\tk\n";
  EXPECT_DEATH(load_named_colours("# only comments\n"), "dvipsnames header");
  EXPECT_DEATH(load_named_colours("name\tc\tm\ty\tk \n"), "dvipsnames.tsv schema");
  EXPECT_DEATH(load_named_colours(header + "A\t0\t0\t0\n"), "k");
  EXPECT_DEATH(load_named_colours(header + "A\t0\t0\tx\t0\n"), "dvipsnames cmyk");
  EXPECT_DEATH(load_named_colours(header + "A\t0\t0\t0\t0\n"), "dvipsnames must be the full 68-color set");
}
