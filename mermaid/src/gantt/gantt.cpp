#include <algorithm>
#include <cmath>

#include "core/common.h"
#include "core/diagrams.h"
#include "core/svg.h"
#include "gantt/gantt_layout.h"

namespace inkleaf::mermaid {

namespace gantt {

namespace {

constexpr double kMargin = 20;
constexpr double kBarH = 20;
constexpr double kRowH = 28;
constexpr double kSectionWrap = 180;  // section names wider than this wrap
constexpr double kMinPlotW = 600;
constexpr double kMaxPlotW = 6000;
constexpr std::size_t kMaxTicks = 200;
constexpr std::int64_t kMaxShadedDays = 3000;

struct Step {
  TickInterval::Unit unit;
  std::int64_t count;
};

Millis approx_ms(const Step& s) {
  switch (s.unit) {
    case TickInterval::Millisecond: return s.count;
    case TickInterval::Second: return s.count * kSecond;
    case TickInterval::Minute: return s.count * kMinute;
    case TickInterval::Hour: return s.count * kHour;
    case TickInterval::Day: return s.count * kDay;
    case TickInterval::Week: return s.count * kWeek;
    case TickInterval::Month: return s.count * 30 * kDay;
  }
  return kDay;
}

// The automatic tick step: the step of a fixed ladder nearest (by ratio) to
// a tenth of the span, so the axis gets about ten ticks.
Step auto_step(Millis span) {
  static constexpr Step kLadder[] = {
      {TickInterval::Millisecond, 1},   {TickInterval::Millisecond, 5},   {TickInterval::Millisecond, 10},
      {TickInterval::Millisecond, 50},  {TickInterval::Millisecond, 100}, {TickInterval::Millisecond, 500},
      {TickInterval::Second, 1},        {TickInterval::Second, 5},        {TickInterval::Second, 15},
      {TickInterval::Second, 30},       {TickInterval::Minute, 1},        {TickInterval::Minute, 5},
      {TickInterval::Minute, 15},       {TickInterval::Minute, 30},       {TickInterval::Hour, 1},
      {TickInterval::Hour, 3},          {TickInterval::Hour, 6},          {TickInterval::Hour, 12},
      {TickInterval::Day, 1},           {TickInterval::Day, 2},           {TickInterval::Week, 1},
      {TickInterval::Month, 1},         {TickInterval::Month, 3},         {TickInterval::Month, 12},
  };
  const double target = double(span) / 10;
  const std::size_t n = std::size(kLadder);
  for (std::size_t i = 0; i < n; ++i) {
    double here = double(approx_ms(kLadder[i]));
    if (here < target) continue;
    if (i == 0) return kLadder[0];
    double below = double(approx_ms(kLadder[i - 1]));
    return target / below < here / target ? kLadder[i - 1] : kLadder[i];
  }
  if (double(span) / double(approx_ms(kLadder[n - 1])) <= 10) return kLadder[n - 1];
  static constexpr std::int64_t kYears[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};
  for (std::int64_t y : kYears)
    if (span / (y * 365 * kDay) <= 10) return {TickInterval::Month, 12 * y};
  return {TickInterval::Month, 12 * 50000};
}

// The first tick at or after t for the step, aligned to the unit's boundary.
Millis first_tick(Millis t, const Step& s, int week_start) {
  switch (s.unit) {
    case TickInterval::Month: {
      Civil c = civil_from_millis(t);
      std::int64_t m = c.year * 12 + (c.month - 1);
      Civil start{floor_div(m, 12), int(m - floor_div(m, 12) * 12) + 1, 1};
      Millis at = millis_from_civil(start);
      if (at < t) ++m;
      if (s.count > 1) m = floor_div(m + s.count - 1, s.count) * s.count;
      Civil c2{floor_div(m, 12), int(m - floor_div(m, 12) * 12) + 1, 1};
      return millis_from_civil(c2);
    }
    case TickInterval::Week: {
      std::int64_t day = day_number(t);
      if (day * kDay < t) ++day;
      while (weekday_of_day(day) != week_start) ++day;
      return day * kDay;
    }
    default: {
      Millis step = approx_ms(s);
      return floor_div(t + step - 1, step) * step;
    }
  }
}

Millis next_tick(Millis t, const Step& s) {
  if (s.unit == TickInterval::Month) return add_months(t, s.count);
  return t + approx_ms(s);
}

std::string one_line(std::string_view label) {
  std::vector<std::string> lines = label_lines(label);
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += ' ';
    out += lines[i];
  }
  return out;
}

struct TaskPaint {
  std::string fill, stroke, text_inside;
  double stroke_width = 1;
};

TaskPaint task_paint(const Task& t, const Palette& pal) {
  TaskPaint p;
  const bool dark = pal.dark;
  if (t.done) {
    p.fill = dark ? "#555555" : "#d3d3d3";
    p.stroke = dark ? "#8a8a8a" : "#808080";
    p.text_inside = dark ? "#eeeeee" : "#333333";
  } else if (t.active) {
    p.fill = dark ? "#5c64b8" : "#bfc7ff";
    p.stroke = dark ? "#9aa0ee" : "#534fbc";
    p.text_inside = dark ? "#ffffff" : "#333333";
  } else {
    p.fill = dark ? "#3f4790" : "#8a90dd";
    p.stroke = dark ? "#8a90dd" : "#534fbc";
    p.text_inside = "#ffffff";
  }
  if (t.crit) {
    p.stroke = "#ff8888";
    p.stroke_width = 2;
    if (!t.done && !t.active) p.fill = dark ? "#b03a3a" : "#e53935";
  }
  return p;
}

}  // namespace

GanttLayout layout_gantt(const GanttChart& c, const Palette& pal) {
  GanttLayout L;
  const double fs = pal.small_font_size;
  const FontMetrics fm = font_metrics(fs);
  double y = kMargin;
  if (!c.title.empty()) {
    TextBlock t = measure_label(c.title, pal.title_font_size, true);
    L.title_lines = t.lines;
    L.title_top = y;
    y += t.height + 14;
  }

  // The time range over every task.
  bool any = false;
  for (const Task& t : c.tasks) {
    if (!any) {
      L.t0 = t.start;
      L.t1 = t.end;
      any = true;
    }
    L.t0 = std::min(L.t0, t.start);
    L.t1 = std::max(L.t1, t.end);
  }
  if (any && L.t1 <= L.t0) L.t1 = L.t0 + kDay;

  // Ticks: the chart's interval when it gives a sensible number, else automatic.
  Step step = auto_step(L.t1 - L.t0);
  if (c.tick_interval) {
    Step want{c.tick_interval->unit, c.tick_interval->count};
    if (approx_ms(want) > 0 && (L.t1 - L.t0) / approx_ms(want) <= Millis(kMaxTicks)) step = want;
  }
  std::string axis_format = c.axis_format;
  if (axis_format.empty()) {
    // Dates by default; times of day for a chart shorter than two days.
    if (L.t1 - L.t0 < 2 * kDay && approx_ms(step) < kDay) {
      axis_format = "%H:%M";
    } else {
      axis_format = "%Y-%m-%d";
      if (!c.tick_interval && approx_ms(step) < kDay) step = {TickInterval::Day, 1};
    }
  }
  std::vector<Millis> tick_times;
  double tick_label_w = 0;
  if (any) {
    for (Millis t = first_tick(L.t0, step, c.week_start); t <= L.t1 && tick_times.size() < kMaxTicks;
         t = next_tick(t, step))
      tick_times.push_back(t);
    for (Millis t : tick_times) tick_label_w = std::max(tick_label_w, text_width(format_time(t, axis_format), fs));
  }

  // Section label column.
  std::vector<int> section_tasks(c.sections.size(), 0);
  for (const Task& t : c.tasks)
    if (!t.vert && t.section >= 0) ++section_tasks[std::size_t(t.section)];
  double label_col = 0;
  std::vector<TextBlock> section_labels(c.sections.size());
  for (std::size_t s = 0; s < c.sections.size(); ++s) {
    if (section_tasks[s] == 0 || c.sections[s].empty()) continue;
    section_labels[s] = measure_label(c.sections[s], fs, true, kSectionWrap);  // drawn bold
    label_col = std::max(label_col, section_labels[s].width);
  }
  L.section_label_x = kMargin + 6;
  // The first tick's label is centred on the axis start, so it needs room.
  L.plot_x = kMargin + std::max(label_col > 0 ? label_col + 24 : 8.0, tick_label_w / 2);
  L.plot_w = std::clamp(double(tick_times.size()) * (tick_label_w + 16), kMinPlotW, kMaxPlotW);

  const bool has_vert = std::any_of(c.tasks.begin(), c.tasks.end(), [](const Task& t) { return t.vert; });
  if (c.top_axis) y += fm.line_height + 8;
  if (has_vert) y += fm.line_height + 4;
  L.rows_top = y;

  // Rows: one per task, or packed per section in compact mode.
  std::vector<double> row_of(c.tasks.size(), 0);
  int row = 0;
  int band = 0;
  for (std::size_t s = 0; s < c.sections.size(); ++s) {
    if (section_tasks[s] == 0) continue;
    int first_row = row;
    std::vector<Millis> row_end;  // compact mode: where each row's last bar ends
    for (std::size_t i = 0; i < c.tasks.size(); ++i) {
      const Task& t = c.tasks[i];
      if (t.vert || t.section != int(s)) continue;
      if (!c.compact) {
        row_of[i] = row++;
        continue;
      }
      std::size_t r = 0;
      while (r < row_end.size() && row_end[r] > t.start) ++r;
      if (r == row_end.size()) row_end.push_back(t.end);
      else row_end[r] = t.end;
      row_of[i] = first_row + double(r);
    }
    if (c.compact) row = first_row + int(row_end.size());
    int rows = std::max(row - first_row, 1);
    double band_h = double(rows) * kRowH;
    if (section_labels[s].height + 8 > band_h) {
      // A tall wrapped section name gets room by spreading its rows.
      double extra = section_labels[s].height + 8 - band_h;
      row += int(std::ceil(extra / kRowH));
      band_h = double(row - first_row) * kRowH;
    }
    SectionGeometry g;
    g.y = L.rows_top + double(first_row) * kRowH;
    g.h = band_h;
    g.label = section_labels[s];
    g.index = band++ % 4;
    L.sections.push_back(std::move(g));
  }
  L.rows_bottom = L.rows_top + double(row) * kRowH;
  if (row == 0) L.rows_bottom = L.rows_top + kRowH;

  // Bars and their labels.
  double right = L.plot_x + L.plot_w;
  const double plot_end = right;
  for (std::size_t i = 0; i < c.tasks.size(); ++i) {
    const Task& t = c.tasks[i];
    if (t.vert) {
      VertGeometry v;
      v.task = int(i);
      v.x = L.x_of(t.start);
      v.label = measure_lines({one_line(t.name)}, fs, true);  // drawn bold
      right = std::max(right, v.x + v.label.width / 2);
      L.verts.push_back(std::move(v));
      continue;
    }
    BarGeometry b;
    b.task = int(i);
    b.y = L.rows_top + row_of[i] * kRowH + (kRowH - kBarH) / 2;
    b.h = kBarH;
    b.label = measure_lines({one_line(t.name)}, fs);
    if (t.milestone) {
      double mid = (L.x_of(t.start) + L.x_of(t.end)) / 2;
      b.x = mid - kBarH / 2;
      b.w = kBarH;
      b.place = BarGeometry::Right;
      b.label_x = b.x + b.w + 6;
    } else {
      b.x = L.x_of(t.start);
      b.w = std::max(L.x_of(t.end) - b.x, 1.0);
      if (b.label.width + 10 <= b.w) {
        b.place = BarGeometry::Inside;
        b.label_x = b.x + b.w / 2;
      } else if (b.x + b.w + 6 + b.label.width > plot_end + 120 && b.x - 6 - b.label.width >= L.plot_x) {
        b.place = BarGeometry::Left;
        b.label_x = b.x - 6;
      } else {
        b.place = BarGeometry::Right;
        b.label_x = b.x + b.w + 6;
      }
    }
    if (b.place == BarGeometry::Right) right = std::max(right, b.label_x + b.label.width);
    L.bars.push_back(std::move(b));
  }

  // Excluded days, merged into runs.
  if (any && (c.excluded_weekdays != 0 || !c.excluded_days.empty())) {
    std::int64_t d0 = day_number(L.t0), d1 = day_number(L.t1 - 1);
    if (d1 - d0 <= kMaxShadedDays) {
      for (std::int64_t d = d0; d <= d1; ++d) {
        if (!is_excluded_day(c, d)) continue;
        double x0 = L.x_of(std::max(L.t0, d * kDay)), x1 = L.x_of(std::min(L.t1, (d + 1) * kDay));
        if (!L.excluded.empty() && std::abs(L.excluded.back().second - x0) < 0.01) L.excluded.back().second = x1;
        else L.excluded.push_back({x0, x1});
      }
    }
  }

  for (Millis t : tick_times) L.ticks.push_back({L.x_of(t), format_time(t, axis_format)});
  for (const TickGeometry& t : L.ticks) right = std::max(right, t.x + tick_label_w / 2);
  double title_w = 0;
  for (const std::string& s : L.title_lines) title_w = std::max(title_w, text_width(s, pal.title_font_size, true));

  L.axis_y = c.top_axis ? L.rows_top - (has_vert ? fm.line_height + 4 : 0) - 8 - fm.descent
                         : L.rows_bottom + 8 + fm.ascent;
  L.width = std::max(right + kMargin, title_w + 2 * kMargin);
  L.height = (c.top_axis ? L.rows_bottom : L.axis_y + fm.descent) + kMargin;
  return L;
}

std::string gantt_svg(const GanttChart& c, const GanttLayout& L, const Palette& pal) {
  SvgWriter w;
  TextStyle ts;
  ts.family = pal.font_family;
  ts.size = pal.small_font_size;
  ts.color = pal.text;
  const double full_x0 = kMargin, full_x1 = L.width - kMargin;

  if (!L.title_lines.empty()) {
    TextStyle tt = ts;
    tt.size = pal.title_font_size;
    tt.bold = true;
    FontMetrics m = font_metrics(tt.size);
    w.text_block(L.width / 2, L.title_top + double(L.title_lines.size()) * m.line_height / 2, L.title_lines, tt);
  }

  // Section bands: four alternating styles.
  for (const SectionGeometry& s : L.sections) {
    Paint p;
    switch (s.index) {
      case 0: p.fill = pal.dark ? "#6b6bff" : "#6666ff"; p.fill_opacity = pal.dark ? 0.14 : 0.1; break;
      case 2: p.fill = pal.dark ? "#d6cc3a" : "#fff400"; p.fill_opacity = pal.dark ? 0.1 : 0.2; break;
      default: p.fill = pal.dark ? "#ffffff" : "#f4f4f4"; p.fill_opacity = pal.dark ? 0.03 : 0.5; break;
    }
    w.rect(full_x0, s.y, full_x1 - full_x0, s.h, p);
  }
  // Excluded days.
  for (const auto& [x0, x1] : L.excluded) {
    Paint p;
    p.fill = pal.dark ? "#ffffff" : "#000000";
    p.fill_opacity = pal.dark ? 0.06 : 0.06;
    w.rect(x0, L.rows_top, x1 - x0, L.rows_bottom - L.rows_top, p);
  }
  // Grid and axis.
  Paint grid{{}, pal.grid, 1};
  TextStyle axis = ts;
  for (const TickGeometry& t : L.ticks) {
    w.line({t.x, L.rows_top}, {t.x, L.rows_bottom}, grid);
    w.text(t.x, L.axis_y, t.label, axis);
  }
  double axis_line_y = c.top_axis ? L.rows_top : L.rows_bottom;
  w.line({L.plot_x, axis_line_y}, {L.plot_x + L.plot_w, axis_line_y}, Paint{{}, pal.line, 1});
  // Section names.
  for (const SectionGeometry& s : L.sections) {
    if (s.label.width <= 0) continue;
    TextStyle st = ts;
    st.anchor = Anchor::Start;
    st.bold = true;
    w.text_block(L.section_label_x, s.y + s.h / 2, s.label.lines, st);
  }
  // Bars.
  for (const BarGeometry& b : L.bars) {
    const Task& t = c.tasks[std::size_t(b.task)];
    TaskPaint tp = task_paint(t, pal);
    Paint p{tp.fill, tp.stroke, tp.stroke_width};
    if (t.milestone) {
      double cx = b.x + b.w / 2, cy = b.y + b.h / 2, r = b.h / 2;
      w.polygon({{cx, cy - r}, {cx + r, cy}, {cx, cy + r}, {cx - r, cy}}, p);
    } else {
      w.rect(b.x, b.y, b.w, b.h, p, 3);
    }
    TextStyle lt = ts;
    if (b.place == BarGeometry::Inside) {
      lt.color = tp.text_inside;
    } else {
      lt.anchor = b.place == BarGeometry::Right ? Anchor::Start : Anchor::End;
    }
    w.text_block(b.label_x, b.y + b.h / 2, b.label.lines, lt);
  }
  // Vertical markers.
  for (const VertGeometry& v : L.verts) {
    Paint p{{}, pal.dark ? "#ff8888" : "#cc3333", 2};
    p.dash = "6 3";
    w.line({v.x, L.rows_top}, {v.x, L.rows_bottom}, p);
    TextStyle vt = ts;
    vt.bold = true;
    w.text_block(v.x, L.rows_top - 2 - v.label.height / 2, v.label.lines, vt);
  }
  return w.finish(L.width, L.height);
}

}  // namespace gantt

Svg render_gantt(const Source& src, const Palette& palette) {
  gantt::GanttChart chart = gantt::parse_gantt(src);
  gantt::GanttLayout layout = gantt::layout_gantt(chart, palette);
  Svg out;
  out.svg = gantt::gantt_svg(chart, layout, palette);
  out.width = layout.width;
  out.height = layout.height;
  return out;
}

}  // namespace inkleaf::mermaid
