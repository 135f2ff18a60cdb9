#include "layout/numbering_pass.h"

#include <vector>

namespace inkleaf::math {
namespace {

void record_labels(LayoutState& state, const std::vector<std::string>& labels, const std::string& text) {
  for (const auto& l : labels) state.labels[l] = text;
}

// One number for the whole environment: the last explicit tag or
// \nonumber of its rows decides.
void number_whole_environment(LayoutState& state, const Node::Matrix& m) {
  RowNumbering::Kind kind = RowNumbering::Kind::Default;
  bool starred = false;
  const Node* content = nullptr;
  std::vector<const std::vector<std::string>*> labels;
  for (const auto& row : m.rows) {
    if (row.kind != MatrixRow::Kind::Cells) continue;
    labels.push_back(&row.labels);
    switch (row.numbering.kind) {
      case RowNumbering::Kind::Tag:
        kind = RowNumbering::Kind::Tag;
        starred = row.numbering.starred;
        content = row.numbering.content.get();
        break;
      case RowNumbering::Kind::NoNumber:
        kind = RowNumbering::Kind::NoNumber;
        content = nullptr;
        break;
      case RowNumbering::Kind::Default: break;
    }
  }
  std::optional<std::string> text = next_equation_number(kind, starred, content, state.numbering);
  if (text) {
    for (const auto* l : labels) record_labels(state, *l, *text);
  }
  state.tag_texts.push_back(std::move(text));
}

void number_row(LayoutState& state, const MatrixRow& row) {
  std::optional<std::string> text = next_equation_number(row.numbering, state.numbering);
  if (text) record_labels(state, row.labels, *text);
  state.tag_texts.push_back(std::move(text));
}

// A node to visit, the numbering of a whole environment (rows set, row
// null), or the numbering of one row (row set).
struct Entry {
  const Node* node = nullptr;
  const Node::Matrix* rows = nullptr;
  const MatrixRow* row = nullptr;
};

void push_box(std::vector<Entry>& out, const NodeBox& n) {
  if (n) out.push_back({n.get(), nullptr, nullptr});
}

// Math inside text pieces, in document order, descending into groups.
void push_text_math(std::vector<Entry>& out, const std::vector<TextPiece>& pieces) {
  struct Pending {
    const std::vector<TextPiece>* list;
    std::size_t next;
  };
  std::vector<Pending> stack{{&pieces, 0}};
  while (!stack.empty()) {
    if (stack.back().next >= stack.back().list->size()) {
      stack.pop_back();
      continue;
    }
    const TextPiece& p = (*stack.back().list)[stack.back().next++];
    if (p.kind == TextPiece::Kind::Math) {
      push_box(out, p.node);
    } else if (p.kind == TextPiece::Kind::Nested) {
      stack.push_back({&p.pieces, 0});
    }
  }
}

// An environment's sub-nodes and numbering in the order layout meets
// them: align numbers each row right after that row's cells; the others
// number their rows after everything nested in them. An environment
// without rows is laid out as an empty box and takes no number.
void push_environment(std::vector<Entry>& out, const Node::Matrix& m) {
  const bool per_row = m.environment == Environment::align;
  for (const auto& row : m.rows) {
    if (row.kind == MatrixRow::Kind::Intertext) {
      push_box(out, row.intertext);
    } else if (row.kind == MatrixRow::Kind::Cells) {
      for (const auto& c : row.cells) out.push_back({&c, nullptr, nullptr});
      if (per_row) out.push_back({nullptr, &m, &row});
    }
  }
  if (!per_row && !m.rows.empty()) out.push_back({nullptr, &m, nullptr});
}

}  // namespace

std::size_t number_equations(LayoutState& state, const Node& tree) {
  const std::size_t before = state.tag_texts.size();
  std::vector<Entry> stack{{&tree, nullptr, nullptr}};
  std::vector<Entry> kids;
  while (!stack.empty()) {
    Entry e = stack.back();
    stack.pop_back();
    if (e.row) {
      number_row(state, *e.row);
      continue;
    }
    if (e.rows) {
      switch (e.rows->environment) {
        case Environment::multline:
        case Environment::equation: number_whole_environment(state, *e.rows); break;
        case Environment::gather:
          for (const auto& row : e.rows->rows) {
            if (row.kind == MatrixRow::Kind::Cells) number_row(state, row);
          }
          break;
        default: break;
      }
      continue;
    }
    kids.clear();
    const Node& n = *e.node;
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, Node::Fraction>) {
            push_box(kids, v.numerator);
            push_box(kids, v.denominator);
          } else if constexpr (std::is_same_v<T, Node::Sqrt>) {
            push_box(kids, v.radicand);
            push_box(kids, v.index);
          } else if constexpr (std::is_same_v<T, Node::Sup>) {
            push_box(kids, v.base);
            push_box(kids, v.sup);
          } else if constexpr (std::is_same_v<T, Node::Sub>) {
            push_box(kids, v.base);
            push_box(kids, v.sub);
          } else if constexpr (std::is_same_v<T, Node::SubSup>) {
            push_box(kids, v.base);
            push_box(kids, v.sup);
            push_box(kids, v.sub);
          } else if constexpr (std::is_same_v<T, Node::CancelTo>) {
            push_box(kids, v.body);
            push_box(kids, v.target);
          } else if constexpr (std::is_same_v<T, Node::Delimited> ||
                               std::is_same_v<T, Node::Color> || std::is_same_v<T, Node::TextColor> ||
                               std::is_same_v<T, Node::ColorBox> || std::is_same_v<T, Node::FColorBox> ||
                               std::is_same_v<T, Node::Phantom>) {
            push_box(kids, v.body);
          } else if constexpr (std::is_same_v<T, Node::Accent>) {
            push_box(kids, v.base);
          } else if constexpr (std::is_same_v<T, Node::Tag> || std::is_same_v<T, Node::Intertext>) {
            push_box(kids, v.content);
          } else if constexpr (std::is_same_v<T, Node::Row>) {
            for (const auto& c : v.children) kids.push_back({&c, nullptr, nullptr});
          } else if constexpr (std::is_same_v<T, Node::Substack>) {
            for (const auto& c : v.rows) kids.push_back({&c, nullptr, nullptr});
          } else if constexpr (std::is_same_v<T, Node::Sum> || std::is_same_v<T, Node::Integral> ||
                               std::is_same_v<T, Node::Prod>) {
            push_box(kids, v.upper);
            push_box(kids, v.lower);
          } else if constexpr (std::is_same_v<T, Node::Lim>) {
            push_box(kids, v.lower);
          } else if constexpr (std::is_same_v<T, Node::OverUnder>) {
            push_box(kids, v.base);
            push_box(kids, v.over);
            push_box(kids, v.under);
          } else if constexpr (std::is_same_v<T, Node::Matrix>) {
            push_environment(kids, v);
          } else if constexpr (std::is_same_v<T, Node::Text>) {
            push_text_math(kids, v.pieces);
          }
        },
        n.data);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
  return before;
}

}  // namespace inkleaf::math
