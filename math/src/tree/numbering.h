// Equation numbers: the number text of a numbered row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tree/node.h"

namespace inkleaf::math {

// The numbering part of a formula's layout state.
struct NumberingState {
  std::uint64_t next_number = 1;    // the next automatic number
  std::uint8_t numbering_style = 0;  // 0 decimal, 1 lower-case roman, 2 lower-case letters
  std::uint8_t number_format = 0;    // 0 "({})", 1 "[{}]", other values bare
};

// n written in a numbering style: 0 decimal ("12"), 1 lower-case roman
// ("xii"), 2 lower-case letters (1 "a" ... 26 "z", 27 "aa"). 0 gives "0"
// in styles 1 and 2. Unknown styles write decimal.
std::string format_number_in_style(std::uint64_t n, std::uint8_t numbering_style);

// The text wrapped by the number format: 0 "(text)", 1 "[text]", any
// other value the text unchanged.
std::string format_equation_number(std::uint8_t number_format, std::string_view text);

// The plain text of a tag's content: characters of atoms, rows in order,
// joined text pieces, symbol names, nested tags entered, any other node by
// its text form.
std::string tag_text(const Node& content);

// The number text of a row, or none:
// NoNumber: none, state unchanged.
// Default: the next number in the state's style and format; the number
//   then grows by one (saturating at the largest 64-bit value).
// Tag: the tag's text, bare when starred, else wrapped by the format;
//   the state's number is not used up.
std::optional<std::string> next_equation_number(const RowNumbering& numbering, NumberingState& state);
// The same from the parts of a row tag.
std::optional<std::string> next_equation_number(RowNumbering::Kind kind, bool starred, const Node* content,
                                                NumberingState& state);

}  // namespace inkleaf::math
