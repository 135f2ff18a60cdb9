// A glyph outline taken from a system font for a character the math font
// lacks. Built once by the application's fallback, then shared read-only
// (by reference count) between the boxes that draw it.
#pragma once

#include <cstdint>
#include <string>

namespace inkleaf::math {

struct GlyphPath {
  std::string path;       // SVG path data, font units, y up
  int64_t advance = 0;    // rounded to nearest, halves away from zero
  int64_t x_min = 0;      // floor
  int64_t y_min = 0;      // floor
  int64_t x_max = 0;      // ceiling
  int64_t y_max = 0;      // ceiling
  uint16_t units_per_em = 0;
};

// Builds the record from float metrics with the rounding rules above;
// conversions saturate and NaN becomes 0.
GlyphPath make_glyph_path(std::string path, double advance, double x_min, double y_min,
                          double x_max, double y_max, uint16_t units_per_em);

}  // namespace inkleaf::math
