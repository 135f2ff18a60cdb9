// Argument readers of the parser: they take plain-text arguments,
// delimiters, colours and dimensions from the token list.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dim/dim.h"
#include "error/error.h"
#include "error/result.h"
#include "parser/parse.h"
#include "tree/node.h"

namespace inkleaf::math {

// The next token that is not a space, consumed; none at the end.
std::optional<Token> next_token(ParseState& state);

// The text of the next braced group ({a\,b} gives "a,b").
Result<std::string, ParseError> read_group_text(ParseState& state);

// Consumes \end{name}; fails for another name or another token.
Status<ParseError> expect_end(ParseState& state, std::string_view name);

Result<Delimiter, ParseError> read_delimiter(ParseState& state);
Result<Delimiter, ParseError> parse_delimiter_text(std::string_view text);
Result<Node, ParseError> parse_big_delimiter(ParseState& state, std::string_view name);

// The colour of \color, \textcolor, \colorbox: [model]{spec}.
Result<Color, ParseError> read_color_argument(ParseState& state);
// \definecolor{name}{model}{spec}, into the parse's colour table.
Status<ParseError> parse_definecolor(ParseState& state);
// "model" and "spec" through the parse's colour table.
Result<Color, MathError> parse_color_with(const ParseColors& colours, std::string_view model,
                                          std::string_view spec);

// A dimension such as "2em", "-.5em", "12 pt", "3", in em.
Result<Dim, ParseError> read_dim_argument(std::string_view text);

// A command name no handler knows: a symbol of the table, or an error.
Result<Node, ParseError> symbol_name_check(std::string_view name);

Result<std::vector<ColumnSpec>, ParseError> parse_array_preamble(std::string_view text);

// The class of a character typed directly in a formula.
AtomClass atom_class_of(char32_t c);

}  // namespace inkleaf::math
