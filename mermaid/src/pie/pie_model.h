// Pie charts: the parsed chart and its laid-out geometry.
#pragma once

#include <string>
#include <vector>

#include "core/source.h"
#include "core/theme.h"

namespace inkleaf::mermaid::pie {

struct Slice {
  std::string label;       // raw label text (markup is resolved when drawn)
  double value = 0;
  std::string value_text;  // the value as written, for showData
};

struct PieChart {
  std::string title;
  bool show_data = false;
  std::vector<Slice> slices;
};

// Throws DiagramError with the line of the first bad statement.
PieChart parse_pie(const Source& src);

struct SliceGeometry {
  double start_deg = 0, end_deg = 0;  // clockwise from 12 o'clock
  double percent = 0;
  std::string percent_text;           // e.g. "42%"
  bool label_shown = false;           // false when the slice is too thin for it
  double label_x = 0, label_y = 0;    // centre of the percentage text
  std::string color;
};

struct LegendItem {
  double swatch_x = 0, swatch_y = 0, swatch_size = 0;
  double text_x = 0, text_baseline = 0;
  std::vector<std::string> lines;  // one line; kept as lines for measuring
  double text_width = 0;
  std::string color;
};

struct PieLayout {
  double width = 0, height = 0;
  std::vector<std::string> title_lines;
  double title_baseline = 0;
  double cx = 0, cy = 0, radius = 0;
  std::vector<SliceGeometry> slices;  // one per chart slice, in the chart's order
  std::vector<LegendItem> legend;
};

PieLayout layout_pie(const PieChart& chart, const Palette& palette);
std::string pie_svg(const PieLayout& layout, const Palette& palette);

}  // namespace inkleaf::mermaid::pie
