#pragma once

#include "color/color.h"
#include "dim/dim.h"

namespace inkleaf::math {

struct LayoutOptions {
  Dim em_size_pt = Dim::from_int(12);  // points per em; must be positive
  Color default_color{0, 0, 0};        // the SVG output's starting ink
  bool display = false;                // not read by layout or the SVG writer
};

inline LayoutOptions layout_options_default() { return LayoutOptions{}; }

}  // namespace inkleaf::math
