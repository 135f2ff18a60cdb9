// Rows with inter-atom spacing, and \substack.
#include "layout/atom_class.h"
#include "layout/box_builders.h"
#include "layout/chars.h"
#include "layout/node_rules.h"
#include "layout/stack_rows.h"

namespace inkleaf::math {
namespace {

enum : uint8_t { Ord, Op, Bin, Rel, Open, Close, Punct, Inner };

// Space between neighbours in mu, by left and right class. A negative
// entry applies only at display and text size.
constexpr int8_t kInterAtomSpacing[8][8] = {
    // Ord Op  Bin Rel Open Close Punct Inner
    {0, 3, -4, -5, 0, 0, 0, -3},       // Ord
    {3, 3, 0, -5, 0, 0, 0, -3},        // Op
    {-4, -4, 0, 0, -4, 0, 0, -4},      // Bin
    {-5, -5, 0, 0, 5, 0, 0, -5},       // Rel
    {0, 0, 0, 0, 0, 0, 0, 0},          // Open
    {0, 3, -4, -5, 0, 0, 0, -3},       // Close
    {-3, -3, 0, -3, -3, -3, -3, -3},   // Punct
    {-3, 3, -4, -5, -3, 0, -3, -3},    // Inner
};

// A Bin that cannot be binary (at the start, after an operator, relation,
// opening or punctuation, or before a relation, closing, punctuation or
// the end) is an Ord. Neighbours are judged by their raw classes.
uint8_t effective_class(const std::vector<uint8_t>& raw, std::size_t i) {
  if (raw[i] != Bin) return raw[i];
  const uint8_t left = i == 0 ? kNoAtomClass : raw[i - 1];
  if (left == kNoAtomClass || left == Op || left == Bin || left == Rel || left == Open ||
      left == Punct) {
    return Ord;
  }
  const uint8_t right = i + 1 == raw.size() ? kNoAtomClass : raw[i + 1];
  if (right == kNoAtomClass || right == Rel || right == Close || right == Punct) return Ord;
  return Bin;
}

// Whether the element is an italic letter whose italic correction the row
// keeps as a kern.
bool gets_italic_kern(const Node& e) {
  if (const auto* a = e.get_if<Node::Atom>()) {
    return a->cls == AtomClass::Ord && is_italic_letter(a->ch);
  }
  if (const auto* s = e.get_if<Node::Symbol>()) {
    if (atom_class_of(s->name) != AtomClass::Ord) return false;
    auto c = symbol_char(s->name);
    return c.ok() && is_italic_letter(*c);
  }
  return false;
}

}  // namespace

LayoutFrame set_row(const LayoutContext& ctx, std::vector<LayoutFrame> frames,
                    const std::vector<const Node*>& elements, Style style) {
  const std::size_t n = frames.size();
  if (n == 0) return LayoutFrame{empty_box(), Ord};
  std::vector<uint8_t> raw(n);
  for (std::size_t i = 0; i < n; ++i) raw[i] = frames[i].atom_class;
  std::vector<uint8_t> q(n);
  for (std::size_t i = 0; i < n; ++i) q[i] = effective_class(raw, i);

  const bool text_size = is_text_size(style);
  const Dim mu = style_mu(ctx.constants, style);
  std::vector<MathBox> pieces;
  pieces.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && q[i - 1] < 8 && q[i] < 8) {
      const int m = kInterAtomSpacing[q[i - 1]][q[i]];
      if (m > 0 || (m < 0 && text_size)) {
        const Dim w = Dim::from_int(m < 0 ? -m : m) * mu;
        if (!w.is_zero()) pieces.push_back(make_kern(w));
      }
    }
    const Dim italic = frames[i].box.italic_correction;
    pieces.push_back(std::move(frames[i].box));
    const Node* e = i < elements.size() ? elements[i] : nullptr;
    if ((italic.nan || !italic.is_zero()) && e && gets_italic_kern(*e)) pieces.push_back(make_kern(italic));
  }
  frames.clear();
  MathBox row = measure_box_list(std::move(pieces));
  return LayoutFrame{std::move(row), n == 1 ? q[0] : uint8_t(Ord)};
}

Result<LayoutFrame> layout_row_node(LayoutContext& ctx, const Node& node, Style style) {
  const auto& children = node.as<Node::Row>().children;
  const std::size_t n = children.size();
  std::vector<LayoutFrame> frames;
  frames.reserve(n);
  std::vector<const Node*> elements;
  elements.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    auto f = take_layout_frame(ctx);
    if (!f.ok()) return std::move(f).error();
    frames.push_back(std::move(f).value());
    elements.push_back(&children[i]);
  }
  return set_row(ctx, std::move(frames), elements, style);
}

Result<LayoutFrame> layout_substack_node(LayoutContext& ctx, const Node& node, Style style) {
  const std::size_t n = node.as<Node::Substack>().rows.size();
  if (n == 0) return LayoutFrame{empty_box(), Ord};
  std::vector<MathBox> rows;
  rows.reserve(n);
  Dim width = Dim::zero();
  for (std::size_t i = 0; i < n; ++i) {
    auto f = take_layout_frame(ctx);
    if (!f.ok()) return std::move(f).error();
    if (Dim::cmp(width, f->box.width) == DimOrder::Less) width = f->box.width;
    rows.push_back(std::move(f->box));
  }
  center_boxes_in_width(rows, width);
  const std::vector<Dim> gaps = substack_row_gaps(ctx, rows);
  std::vector<MathBox> wrapped;
  wrapped.push_back(stack_rows(ctx, std::move(rows), gaps, style));
  return LayoutFrame{hlist_with_shifts(std::move(wrapped)), Ord};
}

}  // namespace inkleaf::math
