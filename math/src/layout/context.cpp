#include "layout/context.h"

namespace inkleaf::math {

LayoutContext make_layout_context(const MathConstants& constants, const Dim& em_size_pt,
                                  const MathFont* font, LayoutState* state) {
  LayoutContext ctx;
  ctx.constants = constants;
  ctx.em_size_pt = em_size_pt;
  ctx.five_points = Dim::from_int(5) / em_size_pt;
  const Dim script = constants.scriptPercentScaleDown == 0
                         ? Dim::zero()
                         : Dim::from_ratio(constants.scriptPercentScaleDown, 100);
  ctx.script_stack_shift = (constants.stackTopShiftUp + constants.stackBottomShiftDown) * script;
  ctx.script_stack_gap = constants.stackGapMin * script;
  ctx.script_metrics[0] = constants.subscriptTopMax;
  ctx.script_metrics[1] = constants.subscriptBaselineDropMin;
  ctx.script_metrics[2] = constants.superscriptBottomMin;
  ctx.script_metrics[3] = constants.superscriptBottomMaxWithSubscript;
  ctx.script_metrics[4] = constants.superscriptBaselineDropMax;
  ctx.font = font;
  ctx.state = state;
  return ctx;
}

LayoutFrame empty_frame() { return LayoutFrame{empty_box(), kNoAtomClass}; }

Result<LayoutFrame> take_layout_frame(LayoutContext& ctx) {
  if (ctx.next_child >= ctx.child_frames.size()) {
    return MathError::unsupported("internal: layout child missing");
  }
  LayoutFrame f = std::move(ctx.child_frames[ctx.next_child]);
  ctx.child_frames[ctx.next_child] = empty_frame();
  ++ctx.next_child;
  return f;
}

std::size_t arena_push_node(LayoutContext& ctx, Node node) {
  ctx.node_arena.push_back(std::make_unique<Node>(std::move(node)));
  return ctx.node_arena.size() - 1;
}

const Node* resolve_node(const LayoutContext& ctx, const NodeRef& ref) {
  if (ref.tree) return ref.tree;
  if (ref.arena >= ctx.node_arena.size()) return nullptr;
  return ctx.node_arena[ref.arena].get();
}

void push_row_child(LayoutContext& ctx, const std::vector<Node>& cells, Style style,
                    std::vector<ChildRef>& out) {
  if (cells.size() == 1) {
    out.push_back({NodeRef{&cells[0], 0}, style});
    return;
  }
  std::vector<Node> copies;
  copies.reserve(cells.size());
  for (const auto& c : cells) copies.push_back(clone_node(c));
  const std::size_t idx = arena_push_node(ctx, Node::row(std::move(copies)));
  out.push_back({NodeRef{nullptr, idx}, style});
}

}  // namespace inkleaf::math
