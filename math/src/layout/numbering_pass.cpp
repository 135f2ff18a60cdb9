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

void number_each_row(LayoutState& state, const Node::Matrix& m) {
  for (const auto& row : m.rows) {
    if (row.kind != MatrixRow::Kind::Cells) continue;
    std::optional<std::string> text = next_equation_number(row.numbering, state.numbering);
    if (text) record_labels(state, row.labels, *text);
    state.tag_texts.push_back(std::move(text));
  }
}

struct Entry {
  const Node* node = nullptr;
  const Node::Matrix* rows = nullptr;  // set: number this environment's rows
};

void push_box(std::vector<Entry>& out, const NodeBox& n) {
  if (n) out.push_back({n.get(), nullptr});
}

}  // namespace

std::size_t number_equations(LayoutState& state, const Node& tree) {
  const std::size_t before = state.tag_texts.size();
  std::vector<Entry> stack{{&tree, nullptr}};
  std::vector<Entry> kids;
  while (!stack.empty()) {
    Entry e = stack.back();
    stack.pop_back();
    if (e.rows) {
      switch (e.rows->environment) {
        case Environment::multline:
        case Environment::equation: number_whole_environment(state, *e.rows); break;
        case Environment::align:
        case Environment::gather: number_each_row(state, *e.rows); break;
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
            push_box(kids, v.index);
            push_box(kids, v.radicand);
          } else if constexpr (std::is_same_v<T, Node::Sup>) {
            push_box(kids, v.base);
            push_box(kids, v.sup);
          } else if constexpr (std::is_same_v<T, Node::Sub>) {
            push_box(kids, v.base);
            push_box(kids, v.sub);
          } else if constexpr (std::is_same_v<T, Node::SubSup>) {
            push_box(kids, v.base);
            push_box(kids, v.sub);
            push_box(kids, v.sup);
          } else if constexpr (std::is_same_v<T, Node::CancelTo>) {
            push_box(kids, v.target);
            push_box(kids, v.body);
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
            for (const auto& c : v.children) kids.push_back({&c, nullptr});
          } else if constexpr (std::is_same_v<T, Node::Substack>) {
            for (const auto& c : v.rows) kids.push_back({&c, nullptr});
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
            for (const auto& row : v.rows) {
              if (row.kind == MatrixRow::Kind::Intertext) {
                push_box(kids, row.intertext);
              } else if (row.kind == MatrixRow::Kind::Cells) {
                for (const auto& c : row.cells) kids.push_back({&c, nullptr});
              }
            }
          }
        },
        n.data);
    // The environment's own rows come after everything nested in it.
    if (const auto* m = n.get_if<Node::Matrix>()) stack.push_back({nullptr, m});
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
  return before;
}

}  // namespace inkleaf::math
