// The node-kind dispatcher: lays out one node from its children's frames,
// which the walk has put into the context's child pool.
#pragma once

#include "error/result.h"
#include "layout/box.h"
#include "layout/context.h"
#include "layout/style.h"
#include "tree/node.h"

namespace inkleaf::math {

// The layout rule of one node kind. A rule takes its children's frames
// with take_layout_frame, in the walk's child order, and returns the
// node's frame.
using NodeRule = Result<LayoutFrame> (*)(LayoutContext& ctx, const Node& node, Style style);

// The rule registered for a kind, or null when that kind is not laid out
// yet.
NodeRule node_rule(NodeKind kind);

// Lays out a node with the rule of its kind; a kind without a rule fails
// with "unsupported: layout of {kind}".
Result<LayoutFrame> math_layout_dispatch(LayoutContext& ctx, const Node& node, Style style);

}  // namespace inkleaf::math
