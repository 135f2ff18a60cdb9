#include "core/style.h"

#include <algorithm>

#include "core/common.h"

namespace inkleaf::mermaid {

void StyleProps::merge(const StyleProps& o) {
  if (!o.fill.empty()) fill = o.fill;
  if (!o.stroke.empty()) stroke = o.stroke;
  if (!o.color.empty()) color = o.color;
  if (!o.dash.empty()) dash = o.dash;
  if (o.stroke_width >= 0) stroke_width = o.stroke_width;
  if (o.opacity >= 0) opacity = o.opacity;
  bold = bold || o.bold;
  italic = italic || o.italic;
}

namespace {
bool safe_value(std::string_view v) {
  if (v.empty() || v.size() > 64) return false;
  for (char c : v) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#' || c == '(' ||
              c == ')' || c == ',' || c == '.' || c == '%' || c == ' ' || c == '-';
    if (!ok) return false;
  }
  return true;
}

double parse_length(std::string_view v) {
  v = trim(v);
  if (v.size() > 2 && v.substr(v.size() - 2) == "px") v.remove_suffix(2);
  double d = -1;
  if (!parse_number(v, d) || d < 0) return -1;
  return std::min(d, 50.0);
}
}  // namespace

StyleProps parse_style(std::string_view text) {
  StyleProps s;
  // Split on ',' that is not inside parentheses (rgb(1,2,3)), and on ';'.
  std::size_t start = 0;
  int depth = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    char c = i < text.size() ? text[i] : ',';
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) --depth;
    if ((c == ',' && depth == 0) || c == ';') {
      std::string_view item = trim(text.substr(start, i - start));
      start = i + 1;
      std::size_t colon = item.find(':');
      if (colon == std::string_view::npos) continue;
      std::string key = to_lower(trim(item.substr(0, colon)));
      std::string_view val = trim(item.substr(colon + 1));
      if (val.size() > 10 && val.substr(val.size() - 10) == "!important") val = trim(val.substr(0, val.size() - 10));
      if (key == "stroke-width") {
        s.stroke_width = parse_length(val);
      } else if (key == "font-weight") {
        s.bold = val == "bold" || val == "bolder" || val == "600" || val == "700" || val == "800" || val == "900";
      } else if (key == "font-style") {
        s.italic = val == "italic" || val == "oblique";
      } else if (key == "fill-opacity" || key == "opacity") {
        double d;
        if (parse_number(val, d)) s.opacity = std::clamp(d, 0.0, 1.0);
      } else if (safe_value(val)) {
        if (key == "fill" || key == "background" || key == "background-color") s.fill = std::string(val);
        else if (key == "stroke" || key == "border-color") s.stroke = std::string(val);
        else if (key == "color") s.color = std::string(val);
        else if (key == "stroke-dasharray") s.dash = std::string(val);
      }
    }
  }
  return s;
}

void add_class_def(ClassDefs& defs, std::string_view rest) {
  auto [names, style] = split_word(rest);
  StyleProps props = parse_style(style);
  for (std::string_view n : split(names, ',')) {
    n = trim(n);
    if (!n.empty()) defs[std::string(n)].merge(props);
  }
}

StyleProps resolve_style(const ClassDefs& defs, const std::vector<std::string>& classes, const StyleProps& own,
                         bool with_default) {
  StyleProps s;
  if (with_default) {
    auto d = defs.find("default");
    if (d != defs.end()) s.merge(d->second);
  }
  for (const std::string& c : classes) {
    auto it = defs.find(c);
    if (it != defs.end()) s.merge(it->second);
  }
  s.merge(own);
  return s;
}

}  // namespace inkleaf::mermaid
