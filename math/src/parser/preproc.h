// Preprocessing of formula text: trimming, the tokeniser and the token
// rewrites that run before parsing (bracket groups, old-style font
// switches, infix \over and \choose).
#pragma once

#include <string_view>
#include <vector>

#include "error/error.h"
#include "error/result.h"
#include "parser/token.h"

namespace inkleaf::math {

// The text without Unicode white space at both ends; a blank right after
// an odd run of trailing backslashes stays (a trailing control space).
// The result is a view into text.
std::string_view trim_formula(std::string_view text);

// Cuts text into tokens. The tokens refer into text.
Result<std::vector<Token>, ParseError> lex_formula(std::string_view text);

// Rewrites {[} {]} { (} { ) } and the like into the bare character,
// {\bf x} and its kin into \mathbf{x}, then the infix \over and \choose
// into \frac and \binom.
std::vector<Token> map_font_commands(std::vector<Token> tokens);

// The two passes of map_font_commands before the group rules.
std::vector<Token> map_bracket_groups(std::vector<Token> tokens);
std::vector<Token> map_font_switches(std::vector<Token> tokens);

}  // namespace inkleaf::math
