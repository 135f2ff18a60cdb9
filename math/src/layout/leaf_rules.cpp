// Atoms, symbols, text and explicit spaces.
#include <string>

#include "layout/alphanumeric.h"
#include "layout/atom_class.h"
#include "layout/box_builders.h"
#include "layout/chars.h"
#include "layout/node_rules.h"
#include "tree/sexpr.h"
#include "util/utf8.h"

namespace inkleaf::math {
namespace {

constexpr uint8_t cls(AtomClass c) { return static_cast<uint8_t>(c); }

Dim times(int n, const Dim& d) { return Dim::from_int(n) * d; }

// pmb: the joined text set twice, the copy em/25 further right.
Result<LayoutFrame> poor_mans_bold(LayoutContext& ctx, const std::vector<TextPiece>& pieces, Style style) {
  auto run = layout_text_run(ctx, joined_piece_text(pieces), style);
  if (!run.ok()) return std::move(run).error();
  MathBox t = std::move(run->box);
  const Dim o = style_em_twentyfifth(ctx.constants, style);
  const Dim w = t.width + o, h = t.height, d = t.depth;
  std::vector<MathBox> copy;
  copy.push_back(make_kern(o));
  copy.push_back(clone_math_box(t));
  std::vector<MathBox> layers;
  layers.push_back(std::move(t));
  layers.push_back(measure_box_list(std::move(copy)));
  return LayoutFrame{make_list_box(MathBox::Overlay, std::move(layers), w, h, d), cls(AtomClass::Ord)};
}

}  // namespace

Result<LayoutFrame> layout_atom_node(LayoutContext& ctx, const Node& node, Style style) {
  const auto& a = node.as<Node::Atom>();
  char32_t c = a.ch == U'-' ? char32_t(0x2212) : a.ch;
  c = italic_letter(c);
  auto b = layout_char(ctx, c, style);
  if (!b.ok()) return std::move(b).error();
  return LayoutFrame{std::move(b).value(), cls(a.cls)};
}

Result<LayoutFrame> layout_symbol_node(LayoutContext& ctx, const Node& node, Style style) {
  const auto& name = node.as<Node::Symbol>().name;
  auto c = symbol_char(name);
  if (!c.ok()) return std::move(c).error();
  auto b = layout_char(ctx, italic_letter(*c), style);
  if (!b.ok()) return std::move(b).error();
  return LayoutFrame{std::move(b).value(), cls(atom_class_of(name))};
}

Result<LayoutFrame> layout_text_node(LayoutContext& ctx, const Node& node, Style style) {
  const auto& text = node.as<Node::Text>();
  const FontStyle base = text.style.value_or(FontStyle::rm);
  if (base == FontStyle::pmb) return poor_mans_bold(ctx, text.pieces, style);

  const Dim mu = style_mu(ctx.constants, style);
  std::vector<MathBox> boxes;
  struct Pending {
    const std::vector<TextPiece>* list;
    std::size_t next;
    FontStyle font;
  };
  std::vector<Pending> stack{{&text.pieces, 0, base}};
  while (!stack.empty()) {
    if (stack.back().next >= stack.back().list->size()) {
      stack.pop_back();
      continue;
    }
    const FontStyle font = stack.back().font;
    const TextPiece& p = (*stack.back().list)[stack.back().next++];
    const auto fs = static_cast<uint8_t>(font);
    switch (p.kind) {
      case TextPiece::Kind::Run: {
        std::size_t pos = 0;
        while (pos < p.text.size()) {
          std::size_t len = 1;
          const char32_t c = decode_utf8_at(p.text, pos, &len);
          pos += len;
          auto b = layout_char(ctx, math_alphanumeric(c, fs), style);
          if (!b.ok()) return std::move(b).error();
          boxes.push_back(std::move(b).value());
        }
        break;
      }
      case TextPiece::Kind::Space:
      case TextPiece::Kind::CtrlSpace:
      case TextPiece::Kind::Nbsp: boxes.push_back(make_kern(times(4, mu))); break;
      case TextPiece::Kind::Symbol:
        if (p.text == "quad") {
          boxes.push_back(make_kern(times(18, mu)));
        } else if (p.text == "qquad") {
          boxes.push_back(make_kern(times(36, mu)));
        } else if (p.text == "ldots") {
          auto b = layout_char(ctx, math_alphanumeric(0x2026, fs), style);
          if (!b.ok()) return std::move(b).error();
          boxes.push_back(std::move(b).value());
        } else {
          boxes.push_back(make_kern(times(4, mu)));
        }
        break;
      case TextPiece::Kind::Nested:
        // A group without a font switch keeps the enclosing one.
        stack.push_back({&p.pieces, 0, p.style.value_or(font)});
        break;
      case TextPiece::Kind::Math: {
        auto f = take_layout_frame(ctx);
        if (!f.ok()) return std::move(f).error();
        boxes.push_back(std::move(f->box));
        break;
      }
    }
  }
  return LayoutFrame{measure_box_list(std::move(boxes)), cls(AtomClass::Ord)};
}

Result<LayoutFrame> layout_space_node(LayoutContext& ctx, const Node& node, Style style) {
  const auto& sp = node.as<Node::Space>();
  const MathConstants& k = ctx.constants;
  const Dim mu = style_mu(k, style);
  Dim amount;
  switch (sp.space) {
    case SpaceKind::thin: amount = times(3, mu); break;
    case SpaceKind::medium: amount = times(4, mu); break;
    case SpaceKind::thick: amount = times(5, mu); break;
    case SpaceKind::negthin: amount = -times(3, mu); break;
    case SpaceKind::quad: amount = scale_by_style(k, style); break;
    case SpaceKind::qquad: amount = times(2, scale_by_style(k, style)); break;
    case SpaceKind::control: amount = scale_by_style(k, style) / Dim::from_int(3); break;
    case SpaceKind::hspace: amount = sp.length * style_scale_factor(k, style); break;
  }
  return LayoutFrame{make_kern(amount), kNoAtomClass};
}

}  // namespace inkleaf::math
