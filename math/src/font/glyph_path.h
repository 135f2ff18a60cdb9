// Glyph outlines of the math font as SVG path data (font units, y up),
// cached for the life of the process.
#pragma once

#include <cstdint>
#include <string>

#include "dim/dim.h"
#include "error/result.h"
#include "font/face.h"
#include "font/math_font.h"

namespace inkleaf::math {

// Writes path commands ("M x y", "L", "Q", "C", "Z") separated by single
// spaces; every command is followed by one space, which glyph_svg_path
// removes at the end.
struct SvgPathPen {
  std::string text;
  void path_move_to(float x, float y);
  void path_line_to(float x, float y);
  void path_quad_to(float x1, float y1, float x, float y);
  void path_curve_to(float x1, float y1, float x2, float y2, float x, float y);
  void path_close();
};

// Turns the decoder's raw calls into the path rules the pen relies on: a
// move only when a segment follows (the last of several moves), no line to
// the point where the previous element ended, no final line back to the
// contour's start before a close, a close only for a contour that got a
// move, and every such contour closed.
class FilteringPen final : public OutlineSink {
 public:
  explicit FilteringPen(SvgPathPen& pen) : pen_(pen) {}
  ~FilteringPen() override { finish(); }
  void move_to(float x, float y) override;
  void line_to(float x, float y) override;
  void quad_to(float x1, float y1, float x, float y) override;
  void curve_to(float x1, float y1, float x2, float y2, float x, float y) override;
  void close() override;
  // Closes a contour left open.
  void finish();

 private:
  void begin_segment();
  void flush_line();
  SvgPathPen& pen_;
  bool pending_move_ = false;
  bool open_ = false;  // a move has been written since the last close
  bool held_line_ = false;
  float move_x_ = 0, move_y_ = 0;      // pending move point
  float start_x_ = 0, start_y_ = 0;    // start of the open contour
  float last_x_ = 0, last_y_ = 0;      // end of the last element
  float line_x_ = 0, line_y_ = 0;      // the held line's end
};

// The glyph's path data, cached process-wide; an empty text for a glyph
// whose outline has no contours; MissingGlyph U+FFFD for a glyph the font
// does not have. A wider id is cut to its low 16 bits.
Result<std::string> glyph_svg_path(const MathFont& font, uint32_t glyph);

// Number of entries in the process-wide cache (for tests).
std::size_t glyph_path_cache_size();

struct GlyphGeometry {
  Dim x_min, y_min, x_max, y_max;
};
GlyphGeometry glyph_svg_geometry(const GlyphBounds& bounds);

}  // namespace inkleaf::math
