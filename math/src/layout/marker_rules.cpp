// Labels, \nonumber, \hline, intertext, \ref and \tag.
#include "layout/box_builders.h"
#include "layout/chars.h"
#include "layout/node_rules.h"

namespace inkleaf::math {

constexpr uint8_t kOrd = static_cast<uint8_t>(AtomClass::Ord);

Result<LayoutFrame> layout_marker_node(LayoutContext&, const Node&, Style) { return empty_frame(); }

Result<LayoutFrame> layout_hline_node(LayoutContext&, const Node&, Style) {
  return MathError::unsupported("hline outside array");
}

Result<LayoutFrame> layout_intertext_node(LayoutContext& ctx, const Node&, Style) {
  auto f = take_layout_frame(ctx);
  if (!f.ok()) return std::move(f).error();
  return LayoutFrame{std::move(f->box), kOrd};
}

Result<LayoutFrame> layout_ref_node(LayoutContext& ctx, const Node& node, Style style) {
  const std::string& label = node.as<Node::Ref>().label;
  if (ctx.state) {
    auto it = ctx.state->labels.find(label);
    if (it != ctx.state->labels.end()) return layout_text_run(ctx, it->second, style);
  }
  return MathError::unsupported("undefined label " + label);
}

Result<LayoutFrame> layout_tag_node(LayoutContext& ctx, const Node& node, Style style) {
  auto body = take_layout_frame(ctx);
  if (!body.ok()) return std::move(body).error();
  if (node.as<Node::Tag>().starred) return LayoutFrame{std::move(body->box), kOrd};
  auto open = layout_char(ctx, U'(', style);
  if (!open.ok()) return std::move(open).error();
  auto close = layout_char(ctx, U')', style);
  if (!close.ok()) return std::move(close).error();
  std::vector<MathBox> parts;
  parts.push_back(std::move(open).value());
  parts.push_back(std::move(body->box));
  parts.push_back(std::move(close).value());
  return LayoutFrame{measure_box_list(std::move(parts)), kOrd};
}

}  // namespace inkleaf::math
