// The layout entry: a formula tree to one laid-out box, by a walk with an
// explicit stack that lays every node's children out before the node.
#pragma once

#include <cstdint>

#include "error/result.h"
#include "font/math_font.h"
#include "layout/box.h"
#include "layout/context.h"
#include "layout/options.h"
#include "layout/style.h"
#include "tree/node.h"

namespace inkleaf::math {

// Lays out one formula with a fresh LayoutState and the nesting limit 32.
Result<MathBox> math_layout(const Node& tree, const MathFont& font, Style style,
                            const LayoutOptions& options);

// The walk itself, with a caller's state and nesting limit. The result is
// the box of the single final frame.
Result<MathBox> layout_walk(const Node& tree, const MathFont& font, Style style, LayoutState& state,
                            unsigned max_tree_depth, const LayoutOptions& options);

// The styles the walk gives children (s: the parent's style).
Style script_style(Style s);
Style superscript_style(Style s);
Style subscript_style(Style s);
Style sum_upper_limit_style(Style s);
Style integral_upper_limit_style(Style s);
Style fraction_numerator_style(FractionKind kind, Style s);
Style fraction_denominator_style(FractionKind kind, Style s);

// The children the walk lays out for a node, in order, with their styles.
// May add nodes to the context's arena.
void build_child_list(LayoutContext& ctx, const Node& node, Style s, std::vector<ChildRef>& out);

// Whether a Matrix is laid out row by row by the walk (align, split, and
// aligned with an hline or intertext row).
bool is_row_by_row_environment(const Node::Matrix& m);

}  // namespace inkleaf::math
