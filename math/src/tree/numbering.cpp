#include "tree/numbering.h"

#include <array>
#include <limits>

#include "tree/sexpr.h"
#include "tree/text_pieces.h"
#include "util/utf8.h"

namespace inkleaf::math {

namespace {

std::string roman(std::uint64_t n) {
  static constexpr std::array<std::pair<std::uint64_t, std::string_view>, 13> kPairs = {{
      {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
      {40, "xl"}, {10, "x"}, {9, "ix"}, {5, "v"}, {4, "iv"}, {1, "i"},
  }};
  std::string out;
  for (const auto& [value, text] : kPairs) {
    while (n >= value) {
      out += text;
      n -= value;
    }
  }
  return out;
}

std::string letters(std::uint64_t n) {
  // Bijective base 26: 1 a ... 26 z, 27 aa.
  std::string out;
  while (n > 0) {
    std::uint64_t d = (n - 1) % 26;
    out.insert(out.begin(), static_cast<char>('a' + d));
    n = (n - 1) / 26;
  }
  return out;
}

// Roman numerals grow linearly with the value (a thousand per "m"); past
// this bound numbers are written in decimal instead.
constexpr std::uint64_t kRomanLimit = 100000;

}  // namespace

std::string format_number_in_style(std::uint64_t n, std::uint8_t numbering_style) {
  switch (numbering_style) {
    case 1:
      if (n == 0) return "0";
      if (n > kRomanLimit) return std::to_string(n);
      return roman(n);
    case 2:
      if (n == 0) return "0";
      return letters(n);
    default: return std::to_string(n);
  }
}

std::string format_equation_number(std::uint8_t number_format, std::string_view text) {
  if (number_format == 0) return "(" + std::string(text) + ")";
  if (number_format == 1) return "[" + std::string(text) + "]";
  return std::string(text);
}

std::string tag_text(const Node& content) {
  std::string out;
  std::vector<const Node*> stack{&content};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (const auto* t = n->get_if<Node::Tag>()) {
      if (t->content) stack.push_back(t->content.get());
    } else if (const auto* a = n->get_if<Node::Atom>()) {
      append_utf8(out, a->ch);
    } else if (const auto* r = n->get_if<Node::Row>()) {
      for (std::size_t i = r->children.size(); i-- > 0;) stack.push_back(&r->children[i]);
    } else if (const auto* x = n->get_if<Node::Text>()) {
      out += join_text_pieces(x->pieces);
    } else if (const auto* s = n->get_if<Node::Symbol>()) {
      out += s->name;
    } else {
      out += node_to_sexpr(*n);
    }
  }
  return out;
}

std::optional<std::string> next_equation_number(RowNumbering::Kind kind, bool starred, const Node* content,
                                                NumberingState& state) {
  switch (kind) {
    case RowNumbering::Kind::NoNumber: return std::nullopt;
    case RowNumbering::Kind::Default: {
      std::uint64_t n = state.next_number;
      if (n != std::numeric_limits<std::uint64_t>::max()) state.next_number = n + 1;
      return format_equation_number(state.number_format, format_number_in_style(n, state.numbering_style));
    }
    case RowNumbering::Kind::Tag: {
      std::string text = content ? tag_text(*content) : std::string();
      if (starred) return text;
      return format_equation_number(state.number_format, text);
    }
  }
  return std::nullopt;
}

std::optional<std::string> next_equation_number(const RowNumbering& numbering, NumberingState& state) {
  return next_equation_number(numbering.kind, numbering.starred, numbering.content.get(), state);
}

}  // namespace inkleaf::math
