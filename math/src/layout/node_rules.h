// The layout rules of the node kinds, one function per kind. Each is
// registered in the dispatcher's table (engine.cpp).
#pragma once

#include "layout/engine.h"

namespace inkleaf::math {

// Characters, symbols, text and explicit spaces (leaf_rules.cpp).
Result<LayoutFrame> layout_atom_node(LayoutContext& ctx, const Node& node, Style style);
Result<LayoutFrame> layout_symbol_node(LayoutContext& ctx, const Node& node, Style style);
Result<LayoutFrame> layout_text_node(LayoutContext& ctx, const Node& node, Style style);
Result<LayoutFrame> layout_space_node(LayoutContext& ctx, const Node& node, Style style);

// Rows and substacks (row_rules.cpp).
Result<LayoutFrame> layout_row_node(LayoutContext& ctx, const Node& node, Style style);
Result<LayoutFrame> layout_substack_node(LayoutContext& ctx, const Node& node, Style style);
// The row rule on frames already taken; elements[i] is the node of
// frames[i] (null: no node, never an italic letter).
LayoutFrame set_row(const LayoutContext& ctx, std::vector<LayoutFrame> frames,
                    const std::vector<const Node*>& elements, Style style);

// Environments (env_rules.cpp).
Result<LayoutFrame> layout_matrix_node(LayoutContext& ctx, const Node& node, Style style);

// Markers and numbering: labels, \nonumber, \hline, intertext, \ref and
// \tag (marker_rules.cpp).
Result<LayoutFrame> layout_marker_node(LayoutContext& ctx, const Node& node, Style style);
Result<LayoutFrame> layout_hline_node(LayoutContext& ctx, const Node& node, Style style);
Result<LayoutFrame> layout_intertext_node(LayoutContext& ctx, const Node& node, Style style);
Result<LayoutFrame> layout_ref_node(LayoutContext& ctx, const Node& node, Style style);
Result<LayoutFrame> layout_tag_node(LayoutContext& ctx, const Node& node, Style style);

// Fractions and radicals (fraction_rules.cpp).
Result<LayoutFrame> layout_fraction_node(LayoutContext& ctx, const Node& node, Style style);
Result<LayoutFrame> layout_sqrt_node(LayoutContext& ctx, const Node& node, Style style);

// Sup, Sub and SubSup (script_rules.cpp).
Result<LayoutFrame> layout_scripts_node(LayoutContext& ctx, const Node& node, Style style);

// Delimiters, \big, operators, integrals, \lim, over/under constructions
// and operator names (operator_rules.cpp).
Result<LayoutFrame> layout_delimited_node(LayoutContext& ctx, const Node& node, Style style);
Result<LayoutFrame> layout_big_node(LayoutContext& ctx, const Node& node, Style style);
Result<LayoutFrame> layout_sum_node(LayoutContext& ctx, const Node& node, Style style);
Result<LayoutFrame> layout_integral_node(LayoutContext& ctx, const Node& node, Style style);
Result<LayoutFrame> layout_lim_node(LayoutContext& ctx, const Node& node, Style style);
Result<LayoutFrame> layout_over_under_node(LayoutContext& ctx, const Node& node, Style style);
Result<LayoutFrame> layout_op_name_node(LayoutContext& ctx, const Node& node, Style style);

// Accents, cancels, frames, colours, phantoms and struts (accent_rules.cpp).
Result<LayoutFrame> layout_accent_node(LayoutContext& ctx, const Node& node, Style style);
Result<LayoutFrame> layout_cancel_to_node(LayoutContext& ctx, const Node& node, Style style);
Result<LayoutFrame> layout_color_node(LayoutContext& ctx, const Node& node, Style style);
Result<LayoutFrame> layout_phantom_node(LayoutContext& ctx, const Node& node, Style style);
Result<LayoutFrame> layout_strut_node(LayoutContext& ctx, const Node& node, Style style);

}  // namespace inkleaf::math
