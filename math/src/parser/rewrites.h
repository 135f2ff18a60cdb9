// Rewrites of finished parts of the formula tree: scripts onto bases and
// big operators, tidying rows, font styles, and the equation-number
// markers of alignment rows. All of them walk with explicit stacks.
#pragma once

#include <string>
#include <vector>

#include "tree/node.h"

namespace inkleaf::math {

// sub and sup may be null (absent).
Node attach_scripts(Node base, NodeBox sub, NodeBox sup);

// Adjacent texts of one style merge; a row of one child becomes the child.
Node normalize_row(Node n);

// Letters, digits, Greek letters and a few symbols become text of the style.
Node apply_text_style(Node n, FontStyle style);

// True for \label, \nonumber and rows of nothing else (an empty row too).
bool is_marker_only(const Node& n);

// Takes \tag, \label and \nonumber out of a cell into the row's state.
Node take_row_markers(Node cell, RowNumbering& numbering, std::vector<std::string>& labels);

MatrixRow classify_row(std::vector<Node> cells, std::vector<std::string> labels,
                       RowNumbering numbering);

// Characters that font styles turn into styled text.
bool is_styled_char(char32_t c);

}  // namespace inkleaf::math
