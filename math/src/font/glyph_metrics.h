// Glyph metrics in em: advance from hmtx, height and depth from the
// outline's control box.
#pragma once

#include <cstdint>

#include "dim/dim.h"
#include "error/result.h"
#include "font/math_font.h"

namespace inkleaf::math {

struct GlyphMetrics {
  Dim width;
  Dim height;
  Dim depth;
  char32_t ch = 0;
  uint16_t glyph = 0;
  uint16_t advance = 0;
};

// MissingGlyph(ch) when the id is above 65535 or not below numGlyphs, or
// when the font has no usable horizontal metrics.
Result<GlyphMetrics> glyph_metrics(const MathFont& font, char32_t ch, uint32_t glyph);

// Height and depth in font units from a control box (truncated toward
// zero, at least 0; a non-finite value counts as 0).
int64_t box_height_units(float y_max);
int64_t box_depth_units(float y_min);

}  // namespace inkleaf::math
