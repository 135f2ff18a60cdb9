// A short fuzz run of the font loader and the per-glyph lookups over
// damaged copies of the built-in font: flipped bytes in the table
// directory and in the tables, and truncated files. Nothing may crash or
// read out of bounds (run it under AddressSanitizer); refusing is fine.
#include <gtest/gtest.h>

#include <random>

#include "font/builtin_font.h"
#include "font/glyph_info.h"
#include "font/glyph_metrics.h"
#include "font/glyph_path.h"
#include "font/math_constants.h"
#include "font/math_font.h"

namespace inkleaf::math {
namespace {

// Everything a layout asks of a font, for a few glyphs.
void exercise(const MathFont& f) {
  (void)math_constants_load(f);
  const uint32_t glyphs[] = {0, 1, 3, 100, 1000, 2000, 4000, 65535};
  for (uint32_t g : glyphs) {
    (void)glyph_metrics(f, U'x', g);
    (void)math_glyph_info_value(f, kItalicsCorrection, g);
    (void)math_glyph_info_value(f, kTopAccentAttachment, g);
    (void)glyph_size_variants(f, uint16_t(g), false);
    (void)glyph_size_variants(f, uint16_t(g), true);
    (void)horizontal_assembly_parts(f, uint16_t(g));
    (void)find_ssty(f.ssty_alternates, uint16_t(g));
    if (g < f.num_glyphs && f.face.valid()) {
      SvgPathPen pen;
      {
        FilteringPen filter(pen);
        f.face.draw(uint16_t(g), filter);
      }
      (void)f.face.control_box(uint16_t(g));
    }
  }
  if (f.face.valid()) {
    for (char32_t c : {U'x', U'(', char32_t(0x222B), char32_t(0x1D465)}) (void)f.face.nominal_glyph(c);
  }
}

// Offsets that matter most: the directory, and the MATH, GSUB, head,
// hhea, maxp and hmtx tables.
std::vector<std::pair<std::size_t, std::size_t>> hot_ranges(const std::string& font) {
  std::vector<std::pair<std::size_t, std::size_t>> out{{0, 12 + 16 * 20}};
  auto dir = sfnt::TableDirectory::parse(sfnt::Bytes(font));
  if (!dir) return out;
  for (const auto& r : dir->records()) {
    for (uint32_t tag : {sfnt::make_tag("MATH"), sfnt::make_tag("GSUB"), sfnt::make_tag("head"),
                         sfnt::make_tag("hhea"), sfnt::make_tag("maxp"), sfnt::make_tag("hmtx"),
                         sfnt::make_tag("OS/2"), sfnt::make_tag("cmap")}) {
      if (r.tag == tag) {
        out.push_back({r.offset, std::min<std::size_t>(r.length, 4096)});
      }
    }
  }
  return out;
}

TEST(FontFuzz, DamagedCopiesOfTheBuiltinFont) {
  const std::string original(embedded::stix_two_math_otf());
  const auto ranges = hot_ranges(original);
  std::mt19937 rng(20261231);
  std::string damaged;
  int loaded = 0;
  for (int round = 0; round < 150; ++round) {
    damaged = original;
    const int flips = 1 + int(rng() % 16);
    for (int i = 0; i < flips; ++i) {
      const auto& [start, len] = ranges[rng() % ranges.size()];
      if (len == 0) continue;
      const std::size_t at = start + rng() % len;
      if (at < damaged.size()) damaged[at] = char(rng() & 0xFF);
    }
    auto f = math_font_load(damaged);
    if (!f.ok()) continue;
    ++loaded;
    exercise(*f);
  }
  EXPECT_GT(loaded, 0);
}

TEST(FontFuzz, TruncatedFiles) {
  const std::string original(embedded::stix_two_math_otf());
  std::mt19937 rng(7);
  for (int round = 0; round < 60; ++round) {
    const std::size_t n = round < 20 ? std::size_t(round) * 13 : rng() % original.size();
    const std::string cut = original.substr(0, n);
    auto f = math_font_load(cut);
    if (f.ok()) exercise(*f);
    else EXPECT_EQ(f.error().message(), "invalid OpenType face");
  }
}

}  // namespace
}  // namespace inkleaf::math
