// Filling "{name}" placeholders of interface texts.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace inkleaf::markdown_io {

using TemplatePair = std::pair<std::string_view, std::string_view>;

// Replaces, pair by pair in the given order, every "{name}" of the text
// produced so far by the pair's value.  Occurrences are found left to right
// without overlap, and a value is never searched by its own pair (it is by
// later pairs).  Placeholders no pair names stay as they are.
std::string fill_template(std::string_view text, std::initializer_list<TemplatePair> pairs);

}  // namespace inkleaf::markdown_io
