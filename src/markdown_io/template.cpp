#include "markdown_io/template.h"

namespace inkleaf::markdown_io {

std::string fill_template(std::string_view text, std::initializer_list<TemplatePair> pairs) {
  std::string current(text);
  std::string next;
  for (const auto& [name, value] : pairs) {
    std::string placeholder;
    placeholder.reserve(name.size() + 2);
    placeholder.append("{").append(name).append("}");
    next.clear();
    std::size_t from = 0;
    while (true) {
      std::size_t at = current.find(placeholder, from);
      if (at == std::string::npos) break;
      next.append(current, from, at - from);
      next.append(value);
      from = at + placeholder.size();
    }
    if (from == 0) continue;  // no occurrence
    next.append(current, from, std::string::npos);
    current.swap(next);
  }
  return current;
}

}  // namespace inkleaf::markdown_io
