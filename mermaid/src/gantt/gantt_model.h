// The gantt chart in parsed and scheduled form.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "charts_common/text.h"
#include "core/source.h"
#include "gantt/gantt_time.h"

namespace inkleaf::mermaid::gantt {

inline constexpr std::size_t kMaxTasks = 2000;

struct Task {
  std::string name;
  std::string id;  // given id, or empty
  int section = -1;
  bool done = false, active = false, crit = false, milestone = false, vert = false;
  Millis start = 0, end = 0;  // scheduled times
  int line = 0;
};

struct TickInterval {
  std::int64_t count = 1;
  enum Unit { Millisecond, Second, Minute, Hour, Day, Week, Month } unit = Day;
};

struct GanttChart {
  std::string title;
  std::string date_format = "YYYY-MM-DD";
  std::string axis_format;  // empty: chosen from the tick interval
  std::optional<TickInterval> tick_interval;
  std::vector<std::string> sections;  // names; tasks before any section use an unnamed one
  std::vector<Task> tasks;
  bool top_axis = false;
  bool compact = false;
  int week_start = 0;  // weekday ticks align to (0 = Sunday)
  // Excluded days (for shading): weekday mask (bit 0 = Sunday) and single days.
  unsigned excluded_weekdays = 0;
  std::vector<std::int64_t> excluded_days;  // sorted day numbers
};

// Throws DiagramError with the line of the first bad statement.
GanttChart parse_gantt(const Source& src);

// Whether a calendar day (day number) is excluded in the chart.
bool is_excluded_day(const GanttChart& chart, std::int64_t day);

}  // namespace inkleaf::mermaid::gantt
