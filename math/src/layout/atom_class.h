// Atom classes for inter-atom spacing: of a symbol command, and of a node
// as the formula tree gives it before layout.
#pragma once

#include <cstdint>
#include <string_view>

#include "tree/node.h"

namespace inkleaf::math {

// The class of a symbol command (its name without the backslash); Ord for
// every name the vocabulary does not list.
AtomClass atom_class_of(std::string_view name);

// The class of a node, looking through one-element rows, scripts, accents
// and wrappers (colours, phantoms, tags); 255 for nodes without a class
// (labels, spaces, struts).
uint8_t node_atom_class(const Node& node);

}  // namespace inkleaf::math
