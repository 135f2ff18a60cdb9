#include "gantt/gantt_time.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "charts_common/text.h"
#include "core/common.h"

namespace inkleaf::mermaid::gantt {

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = floor_div(y, 400);
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = (m + 9) % 12;
  const std::int64_t doy = (153 * mp + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

static void civil_from_days(std::int64_t z, std::int64_t& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = floor_div(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y += m <= 2;
}

int days_in_month(std::int64_t y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2) {
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return leap ? 29 : 28;
  }
  return kDays[(m - 1) % 12];
}

int weekday_of_day(std::int64_t dn) {
  // 1970-01-01 was a Thursday (4).
  std::int64_t w = (dn + 4) % 7;
  if (w < 0) w += 7;
  return int(w);
}

Civil civil_from_millis(Millis t) {
  Civil c;
  std::int64_t dn = floor_div(t, kDay);
  Millis rem = t - dn * kDay;
  civil_from_days(dn, c.year, c.month, c.day);
  c.hour = int(rem / kHour);
  c.minute = int(rem / kMinute % 60);
  c.second = int(rem / kSecond % 60);
  c.millis = int(rem % 1000);
  return c;
}

Millis millis_from_civil(const Civil& c) {
  return days_from_civil(c.year, c.month, c.day) * kDay + c.hour * kHour + c.minute * kMinute +
         c.second * kSecond + c.millis;
}

namespace {

constexpr std::array<std::string_view, 12> kMonthNames{"January", "February", "March",     "April",
                                                        "May",     "June",     "July",      "August",
                                                        "September", "October", "November", "December"};
constexpr std::array<std::string_view, 7> kDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                     "Thursday", "Friday", "Saturday"};

bool digit(char c) { return c >= '0' && c <= '9'; }

std::optional<double> number(std::string_view s) {
  double v = 0;
  if (!inkleaf::mermaid::parse_number(s, v)) return std::nullopt;
  return v;
}

// Reads between min and max digits at s[pos]; advances pos.
bool read_int(std::string_view s, std::size_t& pos, int min, int max, std::int64_t& out) {
  std::size_t start = pos;
  out = 0;
  while (pos < s.size() && int(pos - start) < max && digit(s[pos])) out = out * 10 + (s[pos++] - '0');
  return int(pos - start) >= min;
}

struct Fields {
  std::int64_t year = 1970;
  int month = 1, day = 1, hour = 0, minute = 0, second = 0, millis = 0;
  int pm = -1;  // -1 unset, 0 am, 1 pm
  bool twelve = false;
  std::optional<Millis> epoch_ms;
  Millis offset = 0;
};

// Matches `s` exactly against `format`.
std::optional<Fields> match_format(std::string_view s, std::string_view format) {
  Fields f;
  std::size_t pos = 0, i = 0;
  auto starts = [&](std::string_view tok) { return format.substr(i, tok.size()) == tok; };
  while (i < format.size()) {
    std::int64_t v = 0;
    if (format[i] == '[') {
      std::size_t close = format.find(']', i);
      if (close == std::string_view::npos) close = format.size();
      std::string_view lit = format.substr(i + 1, close - i - 1);
      if (s.substr(pos, lit.size()) != lit) return std::nullopt;
      pos += lit.size();
      i = close + 1;
      continue;
    }
    if (starts("YYYY")) {
      bool neg = pos < s.size() && (s[pos] == '-' || s[pos] == '+') && s.size() - pos > 4;
      bool minus = neg && s[pos] == '-';
      if (neg) ++pos;
      if (!read_int(s, pos, 4, neg ? 6 : 4, v)) return std::nullopt;
      f.year = minus ? -v : v;
      i += 4;
    } else if (starts("YY")) {
      if (!read_int(s, pos, 2, 2, v)) return std::nullopt;
      f.year = v + (v > 68 ? 1900 : 2000);
      i += 2;
    } else if (starts("MMMM") || starts("MMM")) {
      bool full = starts("MMMM");
      bool found = false;
      for (int m = 0; m < 12 && !found; ++m) {
        std::string_view name = full ? kMonthNames[std::size_t(m)] : kMonthNames[std::size_t(m)].substr(0, 3);
        if (pos + name.size() <= s.size() && charts::iequals(s.substr(pos, name.size()), name)) {
          f.month = m + 1;
          pos += name.size();
          found = true;
        }
      }
      if (!found) return std::nullopt;
      i += full ? 4 : 3;
    } else if (starts("MM") || starts("M")) {
      bool two = starts("MM");
      if (!read_int(s, pos, two ? 2 : 1, 2, v) || v < 1 || v > 12) return std::nullopt;
      f.month = int(v);
      i += two ? 2 : 1;
    } else if (starts("Do")) {
      if (!read_int(s, pos, 1, 2, v)) return std::nullopt;
      f.day = int(v);
      if (s.size() - pos < 2) return std::nullopt;
      pos += 2;  // st, nd, rd, th
      i += 2;
    } else if (starts("DD") || starts("D")) {
      bool two = starts("DD");
      if (!read_int(s, pos, two ? 2 : 1, 2, v) || v < 1 || v > 31) return std::nullopt;
      f.day = int(v);
      i += two ? 2 : 1;
    } else if (starts("HH") || starts("H") || starts("hh") || starts("h")) {
      bool two = starts("HH") || starts("hh");
      bool twelve = format[i] == 'h';
      if (!read_int(s, pos, two ? 2 : 1, 2, v) || v > (twelve ? 12 : 24)) return std::nullopt;
      f.hour = int(v);
      f.twelve = f.twelve || twelve;
      i += two ? 2 : 1;
    } else if (starts("mm") || starts("m")) {
      bool two = starts("mm");
      if (!read_int(s, pos, two ? 2 : 1, 2, v) || v > 59) return std::nullopt;
      f.minute = int(v);
      i += two ? 2 : 1;
    } else if (starts("ss") || starts("s")) {
      bool two = starts("ss");
      if (!read_int(s, pos, two ? 2 : 1, 2, v) || v > 59) return std::nullopt;
      f.second = int(v);
      i += two ? 2 : 1;
    } else if (format[i] == 'S') {
      std::size_t n = 0;
      while (i + n < format.size() && format[i + n] == 'S') ++n;
      if (!read_int(s, pos, int(n), int(n), v)) return std::nullopt;
      f.millis = int(n == 1 ? v * 100 : n == 2 ? v * 10 : n == 3 ? v : 0);
      i += n;
    } else if (format[i] == 'A' || format[i] == 'a') {
      std::string_view rest = s.substr(pos, 2);
      if (charts::iequals(rest, "am")) f.pm = 0;
      else if (charts::iequals(rest, "pm")) f.pm = 1;
      else return std::nullopt;
      pos += 2;
      i += 1;
    } else if (format[i] == 'X' || format[i] == 'x') {
      std::size_t start = pos;
      if (pos < s.size() && s[pos] == '-') ++pos;
      while (pos < s.size() && (digit(s[pos]) || (format[i] == 'X' && s[pos] == '.'))) ++pos;
      auto num = number(s.substr(start, pos - start));
      if (!num) return std::nullopt;
      double ms = format[i] == 'X' ? *num * 1000.0 : *num;
      if (!(std::fabs(ms) < double(kMaxAbsTime))) return std::nullopt;
      f.epoch_ms = Millis(std::llround(ms));
      i += 1;
    } else if (format[i] == 'Z') {
      bool two = starts("ZZ");
      if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
        ++pos;
      } else {
        if (pos >= s.size() || (s[pos] != '+' && s[pos] != '-')) return std::nullopt;
        int sign = s[pos] == '-' ? -1 : 1;
        ++pos;
        std::int64_t hh, mm;
        if (!read_int(s, pos, 2, 2, hh)) return std::nullopt;
        if (!two && pos < s.size() && s[pos] == ':') ++pos;
        if (!read_int(s, pos, 2, 2, mm)) return std::nullopt;
        f.offset = sign * (hh * kHour + mm * kMinute);
      }
      i += two ? 2 : 1;
    } else {
      if (pos >= s.size() || s[pos] != format[i]) return std::nullopt;
      ++pos;
      ++i;
    }
  }
  if (pos != s.size()) return std::nullopt;
  return f;
}

std::optional<Millis> finish(const Fields& f) {
  if (f.epoch_ms) return *f.epoch_ms;
  if (f.year < -30000 || f.year > 30000) return std::nullopt;
  if (f.day > days_in_month(f.year, f.month)) return std::nullopt;
  int hour = f.hour;
  if (f.pm >= 0 || f.twelve) {
    if (hour == 12) hour = 0;
    if (f.pm == 1) hour += 12;
  }
  Civil c{f.year, f.month, f.day, hour, f.minute, f.second, f.millis};
  return millis_from_civil(c) - f.offset;
}

}  // namespace

std::optional<Millis> parse_date(std::string_view s, std::string_view format) {
  s = charts::trim(s);
  format = charts::trim(format);
  if (s.empty() || s.size() > 64) return std::nullopt;
  if (!format.empty()) {
    if (auto f = match_format(s, format)) return finish(*f);
  }
  // ISO 8601 forms.
  static constexpr std::string_view kIso[] = {
      "YYYY-MM-DD",          "YYYY-MM-DDTHH:mm",     "YYYY-MM-DDTHH:mm:ss",    "YYYY-MM-DDTHH:mm:ss.SSS",
      "YYYY-MM-DD HH:mm",    "YYYY-MM-DD HH:mm:ss",  "YYYY-MM-DDTHH:mm:ssZ",   "YYYY-MM-DDTHH:mm:ss.SSSZ",
      "YYYY-MM",             "YYYY",
  };
  for (std::string_view fmt : kIso)
    if (auto f = match_format(s, fmt)) return finish(*f);
  return std::nullopt;
}

bool is_duration(std::string_view s) {
  s = charts::trim(s);
  std::size_t i = 0;
  while (i < s.size() && (digit(s[i]) || s[i] == '.')) ++i;
  if (i == 0) return false;
  std::string_view unit = s.substr(i);
  return unit == "ms" || unit == "s" || unit == "m" || unit == "h" || unit == "d" || unit == "w" ||
         unit == "M" || unit == "y";
}

Millis add_months(Millis t, std::int64_t months) {
  Civil c = civil_from_millis(t);
  std::int64_t total = c.year * 12 + (c.month - 1) + months;
  c.year = floor_div(total, 12);
  c.month = int(total - c.year * 12) + 1;
  c.day = std::min(c.day, days_in_month(c.year, c.month));
  return millis_from_civil(c);
}

std::optional<Millis> add_duration(Millis start, std::string_view s) {
  s = charts::trim(s);
  if (!is_duration(s)) return std::nullopt;
  std::size_t i = 0;
  while (i < s.size() && (digit(s[i]) || s[i] == '.')) ++i;
  auto num = number(s.substr(0, i));
  if (!num || *num < 0) return std::nullopt;
  std::string_view unit = s.substr(i);
  double v = *num;
  double unit_ms = unit == "ms" ? 1.0
                   : unit == "s" ? double(kSecond)
                   : unit == "m" ? double(kMinute)
                   : unit == "h" ? double(kHour)
                   : unit == "d" ? double(kDay)
                   : unit == "w" ? double(kWeek)
                   : unit == "M" ? 30.0 * double(kDay)
                                 : 365.0 * double(kDay);
  double approx = double(start) + v * unit_ms;
  if (!(std::fabs(approx) < double(kMaxAbsTime))) return std::nullopt;
  if (unit == "M" || unit == "y") {
    // Whole months and years follow the calendar; a fraction adds days.
    double whole = std::floor(v);
    double months = unit == "M" ? whole : whole * 12;
    Millis t = add_months(start, std::int64_t(months));
    double frac = (v - whole) * unit_ms;
    return t + Millis(std::llround(frac));
  }
  return start + Millis(std::llround(v * unit_ms));
}

std::string format_time(Millis t, std::string_view format) {
  Civil c = civil_from_millis(t);
  std::int64_t dn = day_number(t);
  int wd = weekday_of_day(dn);
  std::string out;
  char buf[64];
  for (std::size_t i = 0; i < format.size() && out.size() < 400; ++i) {
    if (format[i] != '%' || i + 1 >= format.size()) {
      out.push_back(format[i]);
      continue;
    }
    char pad = 0;  // 0: default
    char f = format[++i];
    if ((f == '-' || f == '_' || f == '0') && i + 1 < format.size()) {
      pad = f;
      f = format[++i];
    }
    auto num = [&](std::int64_t v, int width, char default_pad) {
      char p = pad == 0 ? default_pad : pad == '-' ? 0 : pad == '_' ? ' ' : '0';
      std::string digits = std::to_string(v < 0 ? -v : v);
      if (v < 0) out.push_back('-');
      if (p != 0)
        for (int k = int(digits.size()); k < width; ++k) out.push_back(p);
      out += digits;
    };
    std::int64_t doy = dn - days_from_civil(c.year, 1, 1);
    switch (f) {
      case 'Y': num(c.year, 4, '0'); break;
      case 'y': num(((c.year % 100) + 100) % 100, 2, '0'); break;
      case 'm': num(c.month, 2, '0'); break;
      case 'd': num(c.day, 2, '0'); break;
      case 'e': num(c.day, 2, ' '); break;
      case 'H': num(c.hour, 2, '0'); break;
      case 'I': num(c.hour % 12 == 0 ? 12 : c.hour % 12, 2, '0'); break;
      case 'M': num(c.minute, 2, '0'); break;
      case 'S': num(c.second, 2, '0'); break;
      case 'L': num(c.millis, 3, '0'); break;
      case 'j': num(doy + 1, 3, '0'); break;
      case 'p': out += c.hour < 12 ? "AM" : "PM"; break;
      case 'a': out += kDayNames[std::size_t(wd)].substr(0, 3); break;
      case 'A': out += kDayNames[std::size_t(wd)]; break;
      case 'b': out += kMonthNames[std::size_t(c.month - 1)].substr(0, 3); break;
      case 'B': out += kMonthNames[std::size_t(c.month - 1)]; break;
      case 'w': num(wd, 1, '0'); break;
      case 'u': num(wd == 0 ? 7 : wd, 1, '0'); break;
      case 'U': num((doy + 7 - wd) / 7, 2, '0'); break;
      case 'W': num((doy + 7 - (wd + 6) % 7) / 7, 2, '0'); break;
      case 's': num(floor_div(t, kSecond), 1, '0'); break;
      case 'Q': num(t, 1, '0'); break;
      case '%': out.push_back('%'); break;
      default:
        std::snprintf(buf, sizeof buf, "%%%c", f);
        out += buf;
    }
  }
  return out;
}

}  // namespace inkleaf::mermaid::gantt
