// The loaded math font: the values layout needs from head, hhea, OS/2 and
// maxp, a private copy of the MATH table, the 'ssty' script alternates and
// the face used for the character map, metrics and outlines.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "font/face.h"
#include "font/glyph_path_record.h"
#include "font/sfnt.h"
#include "font/ssty.h"

namespace inkleaf::math {

struct MathTable {
  std::optional<uint16_t> constants_offset;
  std::optional<uint16_t> glyph_info_offset;
  std::optional<uint16_t> variants_offset;
  std::vector<uint8_t> data;

  sfnt::Bytes bytes() const { return sfnt::Bytes(data.data(), data.size()); }
};

// The application's supply of outlines for characters the math font lacks.
using GlyphFallback = std::function<std::shared_ptr<const GlyphPath>(char32_t)>;

struct MathFont {
  std::optional<MathTable> math_table;
  std::vector<SstyAlternates> ssty_alternates;
  FontFace face;
  std::string_view font_data;
  GlyphFallback glyph_fallback;
  std::optional<int16_t> sx_height;
  uint16_t units_per_em = 0;
  int16_t ascender = 0;
  int16_t descender = 0;
  uint16_t num_glyphs = 0;
};

// Reads the MATH header and copies the table; nothing when it is shorter
// than 2 bytes or its majorVersion is not 1.
std::optional<MathTable> math_table_read(sfnt::Bytes table);

// The loader without its error value: nothing means "invalid OpenType face".
std::optional<MathFont> math_font_parse(std::string_view data);

}  // namespace inkleaf::math
