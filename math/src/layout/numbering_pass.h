// The numbering pre-pass: equation numbers and label texts of a whole
// formula, decided before anything is laid out.
#pragma once

#include <cstddef>

#include "layout/context.h"
#include "tree/node.h"

namespace inkleaf::math {

// Appends the number texts of the formula's numbered rows and
// environments to state.tag_texts and records its labels; returns the
// number of tag_texts entries that existed before.
std::size_t number_equations(LayoutState& state, const Node& tree);

}  // namespace inkleaf::math
