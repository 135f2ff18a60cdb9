// The face handle of the math font: our table directory plus HarfBuzz,
// which we use only for the character map and for decoding outlines.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "font/sfnt.h"

namespace inkleaf::math {

// Receives an outline as the decoder produces it (font units, y up).
class OutlineSink {
 public:
  virtual ~OutlineSink() = default;
  virtual void move_to(float x, float y) = 0;
  virtual void line_to(float x, float y) = 0;
  virtual void quad_to(float x1, float y1, float x, float y) = 0;
  virtual void curve_to(float x1, float y1, float x2, float y2, float x, float y) = 0;
  virtual void close() = 0;
};

// A glyph's control box in font units: the extremes over every point of
// its outline, on-curve and control points alike.
struct GlyphBounds {
  float x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};

class FontFace {
 public:
  FontFace() = default;
  // Builds the face over bytes that outlive it. The directory has already
  // been checked; num_glyphs comes from maxp.
  static FontFace create(std::string_view data, sfnt::TableDirectory directory,
                         uint16_t num_glyphs, uint16_t number_of_hmetrics);

  bool valid() const { return impl_ != nullptr; }
  const sfnt::TableDirectory& directory() const;

  // The character map (any Unicode subtable HarfBuzz picks).
  std::optional<uint16_t> nominal_glyph(char32_t ch) const;
  // hmtx advance; the last long metric serves glyphs beyond it. Nothing when
  // hmtx is missing, short or has no long metrics.
  std::optional<uint16_t> advance(uint16_t glyph) const;
  // Decodes the glyph's outline into the sink (unhinted, unscaled).
  void draw(uint16_t glyph, OutlineSink& sink) const;
  // The control box, or nothing for a glyph whose outline is empty. Cached.
  std::optional<GlyphBounds> control_box(uint16_t glyph) const;

 private:
  struct Impl;
  std::shared_ptr<const Impl> impl_;
};

}  // namespace inkleaf::math
