// Building and reading the piece lists of text nodes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tree/node.h"

namespace inkleaf::math {

// Adds one piece to the end of a list: a run with empty text is dropped,
// a run after a run joins that run's text, a space after a space is
// dropped, anything else is appended.
void push_text_piece(std::vector<TextPiece>& list, TextPiece piece);

// Adds one character: to the text of the last piece when that is a run,
// else as a new run.
void push_text_char(std::vector<TextPiece>& list, char32_t c);

// Moves every piece of more onto the end of list, each through
// push_text_piece (a leading run joins a trailing run of list).
void finish_text_pieces(std::vector<TextPiece>& list, std::vector<TextPiece> more);

// The pieces of a plain text: each blank (U+0020) a space, runs of blanks
// collapsing into one, every other character gathered into runs.
std::vector<TextPiece> scan_text_chars(std::string_view text);

// The plain text of a piece list: runs as they are, nested groups joined
// likewise (their style ignored), the symbol ldots as U+2026, every other
// symbol and every kind of space as one blank, math pieces left out.
std::string join_text_pieces(const std::vector<TextPiece>& pieces);

}  // namespace inkleaf::math
