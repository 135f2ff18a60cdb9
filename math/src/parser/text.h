// Text mode: the raw argument of \text, \mbox and \intertext turned into
// text pieces, with math between "$" signs or \( \) parsed again.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "error/result.h"
#include "tree/text_pieces.h"
#include "tree/node.h"

namespace inkleaf::math {

// The error raised when text nests past its budget.
using TextNestError = std::function<ParseError()>;
// Parses the math between two delimiters with the given nesting budget.
using TextMathParser = std::function<Result<Node, ParseError>(std::string_view, std::uint64_t)>;

// Scans a raw text argument into pieces. budget: how many further nesting
// levels the text may use (each open group one, math one more plus its own).
Result<std::vector<TextPiece>, ParseError> text_mode_scan(std::string_view raw, std::uint64_t budget,
                                                          const TextNestError& nest_error,
                                                          const TextMathParser& parse_math);

enum class TextMathMode : std::uint8_t { Dollar, Paren };

struct TextMath {
  std::size_t end = 0;  // the position after the closing "$" or \)
  Node node;
};

// Finds the end of math that opens just before pos and parses it.
// open_groups: the groups of the text open around it.
Result<TextMath, ParseError> scan_text_math(std::string_view raw, std::size_t pos, TextMathMode mode,
                                            std::uint64_t budget, std::uint64_t open_groups,
                                            const TextNestError& nest_error,
                                            const TextMathParser& parse_math);

}  // namespace inkleaf::math
