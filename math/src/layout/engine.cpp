#include "layout/engine.h"

#include <array>
#include <string>

#include "layout/node_rules.h"

namespace inkleaf::math {
namespace {

// One entry per node kind, in kind order. A null entry: the kind is not
// laid out yet and the dispatcher reports it.
//
// Adding a kind: write its rule as a NodeRule (declared in node_rules.h),
// taking the children's frames with take_layout_frame in the order
// build_child_list (engine_walk.cpp) gives them, and put it in its slot
// here.
constexpr std::array<NodeRule, kNodeKindCount> kRules = {
    layout_atom_node,       // Atom
    layout_fraction_node,   // Fraction
    layout_sqrt_node,       // Sqrt
    layout_scripts_node,    // Sup
    layout_scripts_node,    // Sub
    layout_scripts_node,    // SubSup
    layout_delimited_node,  // Delimited
    layout_big_node,        // Big
    layout_row_node,        // Row
    layout_matrix_node,     // Matrix
    layout_substack_node,   // Substack
    layout_ref_node,        // Ref
    layout_tag_node,        // Tag
    layout_marker_node,     // Label
    layout_marker_node,     // NoNumber
    layout_hline_node,      // HLine
    layout_intertext_node,  // Intertext
    layout_sum_node,        // Sum
    layout_integral_node,   // Integral
    layout_sum_node,        // Prod
    layout_lim_node,        // Lim
    layout_over_under_node, // OverUnder
    layout_accent_node,     // Accent
    layout_cancel_to_node,  // CancelTo
    layout_text_node,       // Text
    layout_space_node,      // Space
    layout_op_name_node,    // OpName
    layout_symbol_node,     // Symbol
    layout_color_node,      // Color
    layout_color_node,      // TextColor
    layout_color_node,      // ColorBox
    layout_color_node,      // FColorBox
    layout_strut_node,      // Strut
    layout_phantom_node,    // Phantom
};

}  // namespace

NodeRule node_rule(NodeKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  return i < kRules.size() ? kRules[i] : nullptr;
}

Result<LayoutFrame> math_layout_dispatch(LayoutContext& ctx, const Node& node, Style style) {
  const NodeRule rule = node_rule(node.kind());
  if (!rule) return MathError::unsupported("layout of " + std::string(node_kind_name(node.kind())));
  return rule(ctx, node, style);
}

}  // namespace inkleaf::math
