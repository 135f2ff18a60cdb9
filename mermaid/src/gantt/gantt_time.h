// Calendar arithmetic for gantt charts: times are milliseconds since
// 1970-01-01 00:00 in a fixed zone (UTC), so a chart renders the same
// everywhere. The proleptic Gregorian calendar covers the whole range.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace inkleaf::mermaid::gantt {

using Millis = std::int64_t;

inline constexpr Millis kSecond = 1000;
inline constexpr Millis kMinute = 60 * kSecond;
inline constexpr Millis kHour = 60 * kMinute;
inline constexpr Millis kDay = 24 * kHour;
inline constexpr Millis kWeek = 7 * kDay;
// Times beyond about ±31,000 years are refused, so no arithmetic overflows.
inline constexpr Millis kMaxAbsTime = 1'000'000'000'000'000LL;

struct Civil {
  std::int64_t year = 1970;
  int month = 1, day = 1;  // 1-based
  int hour = 0, minute = 0, second = 0, millis = 0;
};

std::int64_t days_from_civil(std::int64_t y, int m, int d);
Civil civil_from_millis(Millis t);
Millis millis_from_civil(const Civil& c);
int days_in_month(std::int64_t y, int m);
std::int64_t floor_div(std::int64_t a, std::int64_t b);
// 0 = Sunday … 6 = Saturday.
int weekday_of_day(std::int64_t day_number);
inline std::int64_t day_number(Millis t) { return floor_div(t, kDay); }

// Parses `s` against a date format of tokens such as YYYY-MM-DD HH:mm
// (YYYY YY M MM MMM MMMM D DD Do H HH h hh m mm s ss S SS SSS A a X x Z ZZ,
// `[literal]`). Falls back to ISO 8601 dates when the format does not match.
std::optional<Millis> parse_date(std::string_view s, std::string_view format);

// `start` plus a duration such as "3d", "1.5h", "2w", "90m", "1M", "1y",
// "500ms". None when `s` is no duration or the result is out of range.
std::optional<Millis> add_duration(Millis start, std::string_view s);
bool is_duration(std::string_view s);

// Adds whole calendar months, clamping the day to the month's length.
Millis add_months(Millis t, std::int64_t months);

// strftime-like formatting: %Y %y %m %d %e %H %I %M %S %L %p %a %A %b %B %j
// %U %W %w %u %s (epoch seconds) %Q (epoch milliseconds) %%, with the padding
// flags -, _ and 0.
std::string format_time(Millis t, std::string_view format);

}  // namespace inkleaf::mermaid::gantt
