#include "font/glyph_metrics.h"

#include <cmath>

namespace inkleaf::math {
namespace {

int64_t trunc_units(float v) {
  if (!std::isfinite(v)) return 0;
  const double t = std::trunc(double(v));
  if (t >= 9.2e18) return int64_t(9200000000000000000);
  if (t <= -9.2e18) return -int64_t(9200000000000000000);
  return int64_t(t);
}

Dim per_em(int64_t units, uint16_t upem) {
  if (upem == 0) return Dim::make_nan();
  return Dim::from_ratio(units, upem);
}

}  // namespace

int64_t box_height_units(float y_max) {
  const int64_t v = trunc_units(y_max);
  return v > 0 ? v : 0;
}

int64_t box_depth_units(float y_min) {
  const int64_t v = -trunc_units(y_min);
  return v > 0 ? v : 0;
}

Result<GlyphMetrics> glyph_metrics(const MathFont& font, char32_t ch, uint32_t glyph) {
  if (glyph > 0xFFFF || glyph >= font.num_glyphs) return MathError(FontError::missing_glyph(ch));
  const uint16_t g = static_cast<uint16_t>(glyph);
  auto advance = font.face.advance(g);
  if (!advance) return MathError(FontError::missing_glyph(ch));
  int64_t h = 0, d = 0;
  if (auto box = font.face.control_box(g)) {
    h = box_height_units(box->y_max);
    d = box_depth_units(box->y_min);
  }
  GlyphMetrics m;
  m.width = per_em(*advance, font.units_per_em);
  m.height = per_em(h, font.units_per_em);
  m.depth = per_em(d, font.units_per_em);
  m.ch = ch;
  m.glyph = g;
  m.advance = *advance;
  return m;
}

}  // namespace inkleaf::math
