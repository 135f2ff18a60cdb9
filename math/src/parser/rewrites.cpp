#include "parser/rewrites.h"

#include <utility>

#include "parser/symbol_index.h"
#include "tree/text_pieces.h"
#include "util/utf8.h"

namespace inkleaf::math {

Node attach_scripts(Node base, NodeBox sub, NodeBox sup) {
  if (auto* s = base.get_if<Node::Sum>(); s && !s->lower && !s->upper) {
    s->lower = std::move(sub);
    s->upper = std::move(sup);
    return base;
  }
  if (auto* s = base.get_if<Node::Integral>(); s && !s->lower && !s->upper) {
    s->lower = std::move(sub);
    s->upper = std::move(sup);
    return base;
  }
  if (auto* s = base.get_if<Node::Prod>(); s && !s->lower && !s->upper) {
    s->lower = std::move(sub);
    s->upper = std::move(sup);
    return base;
  }
  if (auto* l = base.get_if<Node::Lim>(); l && !l->lower) {
    l->lower = std::move(sub);
    if (sup) return Node(Node::Sup{box(std::move(base)), std::move(sup)});
    return base;
  }
  if (auto* a = base.get_if<Node::Accent>();
      a && (a->accent == AccentKind::overbrace || a->accent == AccentKind::underbrace)) {
    if (!sub && !sup) return base;
    return Node(Node::OverUnder{box(std::move(base)), std::move(sup), std::move(sub)});
  }
  if (sub && sup) return Node(Node::SubSup{box(std::move(base)), std::move(sub), std::move(sup)});
  if (sub) return Node(Node::Sub{box(std::move(base)), std::move(sub)});
  if (sup) return Node(Node::Sup{box(std::move(base)), std::move(sup)});
  return base;
}

Node normalize_row(Node n) {
  auto* row = n.get_if<Node::Row>();
  if (!row) return n;
  std::vector<Node> kept;
  kept.reserve(row->children.size());
  for (Node& c : row->children) {
    if (auto* t = c.get_if<Node::Text>(); t && !kept.empty()) {
      if (auto* prev = kept.back().get_if<Node::Text>(); prev && prev->style == t->style) {
        finish_text_pieces(prev->pieces, std::move(t->pieces));
        continue;
      }
    }
    kept.push_back(std::move(c));
  }
  if (kept.size() == 1) return std::move(kept.front());
  row->children = std::move(kept);
  return n;
}

bool is_styled_char(char32_t c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  if (c >= 0x391 && c <= 0x3A9) return c != 0x3A2;
  if (c >= 0x3B1 && c <= 0x3C9) return true;
  switch (c) {
    case 0x3D1: case 0x3D5: case 0x3D6: case 0x3DC: case 0x3DD:
    case 0x3F0: case 0x3F1: case 0x3F4: case 0x3F5:
    case 0x2202: case 0x2207:
      return true;
    default:
      return false;
  }
}

namespace {

Node styled_text(char32_t c, FontStyle style) {
  return Node(Node::Text{scan_text_chars(utf8_of(c)), style});
}

// The one character of a glyph text, or 0 when it has none or several.
char32_t single_char(std::string_view glyph) {
  if (glyph.empty()) return 0;
  std::size_t len;
  char32_t c = decode_utf8_at(glyph, 0, &len);
  return len == glyph.size() ? c : 0;
}

}  // namespace

Node apply_text_style(Node n, FontStyle style) {
  struct Task {
    Node* node;
    bool rebuilt;  // children done: normalise a row
  };
  std::vector<Task> work{{&n, false}};
  auto push = [&](NodeBox& b) {
    if (b) work.push_back({b.get(), false});
  };
  while (!work.empty()) {
    Task t = work.back();
    work.pop_back();
    Node& x = *t.node;
    if (t.rebuilt) {
      x = normalize_row(std::move(x));
      continue;
    }
    switch (x.kind()) {
      case NodeKind::Atom: {
        char32_t c = x.as<Node::Atom>().ch;
        if (is_styled_char(c)) x = styled_text(c, style);
        break;
      }
      case NodeKind::Symbol: {
        const SymbolEntry* e = find_symbol(x.as<Node::Symbol>().name);
        char32_t c = e ? single_char(e->glyph) : 0;
        if (c != 0 && is_styled_char(c)) x = styled_text(c, style);
        break;
      }
      case NodeKind::Text:
        x.as<Node::Text>().style = style;
        break;
      case NodeKind::Row: {
        work.push_back({&x, true});
        auto& ch = x.as<Node::Row>().children;
        for (std::size_t i = ch.size(); i-- > 0;) work.push_back({&ch[i], false});
        break;
      }
      case NodeKind::Substack: {
        auto& rows = x.as<Node::Substack>().rows;
        for (std::size_t i = rows.size(); i-- > 0;) work.push_back({&rows[i], false});
        break;
      }
      case NodeKind::Fraction: {
        auto& f = x.as<Node::Fraction>();
        push(f.denominator);
        push(f.numerator);
        break;
      }
      case NodeKind::Sqrt: {
        auto& s = x.as<Node::Sqrt>();
        push(s.index);
        push(s.radicand);
        break;
      }
      case NodeKind::Sup: {
        auto& s = x.as<Node::Sup>();
        push(s.sup);
        push(s.base);
        break;
      }
      case NodeKind::Sub: {
        auto& s = x.as<Node::Sub>();
        push(s.sub);
        push(s.base);
        break;
      }
      case NodeKind::SubSup: {
        auto& s = x.as<Node::SubSup>();
        push(s.sup);
        push(s.sub);
        push(s.base);
        break;
      }
      case NodeKind::Delimited:
        push(x.as<Node::Delimited>().body);
        break;
      case NodeKind::Accent:
        push(x.as<Node::Accent>().base);
        break;
      default:
        break;
    }
  }
  return n;
}

bool is_marker_only(const Node& n) {
  std::vector<const Node*> work{&n};
  while (!work.empty()) {
    const Node* x = work.back();
    work.pop_back();
    switch (x->kind()) {
      case NodeKind::Label:
      case NodeKind::NoNumber:
        break;
      case NodeKind::Row:
        for (const Node& c : x->as<Node::Row>().children) work.push_back(&c);
        break;
      default:
        return false;
    }
  }
  return true;
}

namespace {

// A cell marker moved into the row's state; anything else is kept.
Node take_marker(Node n, RowNumbering& numbering, std::vector<std::string>& labels) {
  switch (n.kind()) {
    case NodeKind::Tag: {
      auto& t = n.as<Node::Tag>();
      bool starred = t.starred;
      Node content = t.content ? std::move(*t.content) : Node();
      numbering = RowNumbering::tag(std::move(content), starred);
      return Node();
    }
    case NodeKind::Label:
      labels.push_back(std::move(n.as<Node::Label>().label));
      return Node();
    case NodeKind::NoNumber:
      numbering = RowNumbering::no_number();
      return Node();
    default:
      return n;
  }
}

bool dropped_after_markers(const Node& n) {
  switch (n.kind()) {
    case NodeKind::Label:
    case NodeKind::NoNumber:
      return true;
    case NodeKind::Row:
      return is_marker_only(n);
    default:
      return false;
  }
}

}  // namespace

Node take_row_markers(Node cell, RowNumbering& numbering, std::vector<std::string>& labels) {
  if (!cell.is<Node::Row>()) return take_marker(std::move(cell), numbering, labels);
  struct Level {
    std::vector<Node> children;
    std::size_t next = 0;
    std::vector<Node> kept;
  };
  std::vector<Level> stack;
  stack.push_back(Level{std::move(cell.as<Node::Row>().children), 0, {}});
  for (;;) {
    Level& top = stack.back();
    if (top.next == top.children.size()) {
      std::vector<Node> kept = std::move(top.kept);
      stack.pop_back();
      Node result = kept.size() == 1 ? std::move(kept.front()) : Node::row(std::move(kept));
      if (stack.empty()) return result;
      if (!dropped_after_markers(result)) stack.back().kept.push_back(std::move(result));
      continue;
    }
    Node& c = top.children[top.next++];
    if (auto* r = c.get_if<Node::Row>()) {
      std::vector<Node> grand = std::move(r->children);
      stack.push_back(Level{std::move(grand), 0, {}});
      continue;
    }
    Node r = take_marker(std::move(c), numbering, labels);
    if (!dropped_after_markers(r)) top.kept.push_back(std::move(r));
  }
}

MatrixRow classify_row(std::vector<Node> cells, std::vector<std::string> labels,
                       RowNumbering numbering) {
  if (cells.size() == 1) {
    if (cells.front().is<Node::HLine>()) return MatrixRow::make_hline();
    if (auto* it = cells.front().get_if<Node::Intertext>()) {
      Node content = it->content ? std::move(*it->content) : Node();
      return MatrixRow::make_intertext(std::move(content));
    }
  }
  return MatrixRow::make_cells(std::move(cells), std::move(labels), std::move(numbering));
}

}  // namespace inkleaf::math
