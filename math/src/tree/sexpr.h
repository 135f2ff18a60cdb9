// The text form of formula trees: a parenthesised prefix expression that
// names every kind and field, e.g. "(sup (atom Ord \"x\") (atom Ord \"2\"))".
#pragma once

#include <string>
#include <vector>

#include "dim/dim.h"
#include "tree/node.h"
#include "tree/text_pieces.h"

namespace inkleaf::math {

// One piece of a node's text form: a literal text, or a child node whose
// own text form goes in its place (node != nullptr).
struct SexprItem {
  std::string text;
  const Node* node = nullptr;
};

// The pieces of one node's text form, in output order.
std::vector<SexprItem> write_sexpr_node(const Node& n);

// The whole text form of a tree (explicit stack, no recursion).
std::string node_to_sexpr(const Node& n);

// A length as the text form writes it: 0, 1, 2, the fractions 1/2, 1/18,
// 2/18, 3/18, 7/10, 3/10, 1/10, the integers -64..64, "NaN", or its
// decimal form with at most 24 fraction digits.
std::string sexpr_length(const Dim& d);

// Quoting of the text form: a character between double quotes (a double
// quote itself between single quotes); a text with backslashes doubled
// and double quotes escaped, between double quotes.
std::string sexpr_quote_char(char32_t c);
// The former name of join_text_pieces (tree/text_pieces.h).
inline std::string joined_piece_text(const std::vector<TextPiece>& pieces) { return join_text_pieces(pieces); }
std::string sexpr_quote_text(std::string_view s);

}  // namespace inkleaf::math
