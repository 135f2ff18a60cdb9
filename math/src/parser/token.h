// Tokens of formula text and the list-end flags the parser's frames use.
//
// Token texts are views: a command name or a raw text argument points into
// the formula text the token list was made from (or into a static name for
// tokens that the rewrites create), so the text must outlive its tokens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace inkleaf::math {

enum class TokenKind : std::uint8_t {
  Char,              // one character
  Command,           // \name or \c; text holds the name without backslash
  BeginGroup,        // {
  EndGroup,          // }
  Superscript,       // ^
  Subscript,         // _
  AlignTab,          // &
  MathShift,         // $
  DisplayMathShift,  // $$
  Space,             // one blank
  Text,              // raw argument of \text, \mbox or \intertext
};

struct Token {
  TokenKind kind = TokenKind::Space;
  char32_t ch = 0;        // Char
  std::string_view text;  // Command, Text

  static Token character(char32_t c) { return Token{TokenKind::Char, c, {}}; }
  static Token command(std::string_view name) { return Token{TokenKind::Command, 0, name}; }
  static Token raw_text(std::string_view t) { return Token{TokenKind::Text, 0, t}; }
  static Token of(TokenKind k) { return Token{k, 0, {}}; }

  bool is(TokenKind k) const { return kind == k; }
  bool is_char(char32_t c) const { return kind == TokenKind::Char && ch == c; }
  bool is_command(std::string_view name) const {
    return kind == TokenKind::Command && text == name;
  }
  // The row break \\ (a command named by one backslash) or \cr.
  bool is_row_break() const {
    return kind == TokenKind::Command && (text == "\\" || text == "cr");
  }

  friend bool operator==(const Token& a, const Token& b) {
    return a.kind == b.kind && a.ch == b.ch && a.text == b.text;
  }
};

// The form the parser's messages show: "char:x", "cmd:frac", "{", "}",
// "^", "_", "&", "$", "$$", "space", "text:...".
std::string token_display(const Token& t);

// Which tokens end the list a Sequence frame is collecting.
struct ListEnds {
  bool brace = false;    // }
  bool tab = false;      // &
  bool row = false;      // \\ or \cr
  bool right = false;    // \right
  bool end = false;      // \end
  bool bracket = false;  // ] of an optional argument

  friend bool operator==(const ListEnds&, const ListEnds&) = default;
};

// Whether t ends a list with these ends.
bool ends_list(const ListEnds& ends, const Token& t);

}  // namespace inkleaf::math
