// Layout of a gantt chart: one row per task (rows shared in compact mode),
// section bands behind them, bars placed on a linear date axis.
#pragma once

#include <string>
#include <vector>

#include "core/text.h"
#include "core/theme.h"
#include "gantt/gantt_model.h"

namespace inkleaf::mermaid::gantt {

struct BarGeometry {
  int task = 0;
  double x = 0, y = 0, w = 0, h = 0;  // the bar, or the milestone's bounding square
  TextBlock label;
  enum Place { Inside, Right, Left } place = Inside;
  double label_x = 0;  // anchor x of the label (centre when inside, start/end outside)
};

struct SectionGeometry {
  double y = 0, h = 0;
  TextBlock label;
  int index = 0;  // colour band: sections alternate through four styles
};

struct TickGeometry {
  double x = 0;
  std::string label;
};

struct VertGeometry {
  int task = 0;
  double x = 0;
  TextBlock label;
};

struct GanttLayout {
  double width = 0, height = 0;
  std::vector<std::string> title_lines;
  double title_top = 0;
  double plot_x = 0, plot_w = 0;  // the date axis spans [plot_x, plot_x + plot_w]
  double rows_top = 0, rows_bottom = 0;
  double axis_y = 0;  // baseline of the tick labels
  Millis t0 = 0, t1 = 0;
  std::vector<BarGeometry> bars;
  std::vector<SectionGeometry> sections;
  std::vector<TickGeometry> ticks;
  std::vector<VertGeometry> verts;
  std::vector<std::pair<double, double>> excluded;  // x ranges of excluded days
  double section_label_x = 0;

  double x_of(Millis t) const {
    return t1 > t0 ? plot_x + plot_w * (double(t - t0) / double(t1 - t0)) : plot_x;
  }
};

GanttLayout layout_gantt(const GanttChart& chart, const Palette& palette);
std::string gantt_svg(const GanttChart& chart, const GanttLayout& layout, const Palette& palette);

}  // namespace inkleaf::mermaid::gantt
