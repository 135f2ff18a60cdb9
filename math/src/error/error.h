// Error values of the math engine. Nothing is thrown and nothing printed:
// every operation that can fail returns its result or one of these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace inkleaf::math {

// Failures of the formula parser.
enum class ParseErrorKind : std::uint8_t {
  TrailingBackslash,   // "trailing backslash"
  Unsupported,         // "unsupported: {}"
  Unknown,             // "unknown command: {}"
  Malformed,           // "malformed: {}"
  UnmatchedDelimiter,  // "unmatched delimiter"
  RowBreakOutside,     // "row break \\ outside an environment"
};

struct ParseError {
  ParseErrorKind kind = ParseErrorKind::Malformed;
  std::string text;  // Unsupported, Unknown, Malformed only

  static ParseError trailing_backslash() { return {ParseErrorKind::TrailingBackslash, {}}; }
  static ParseError unsupported(std::string what) { return {ParseErrorKind::Unsupported, std::move(what)}; }
  static ParseError unknown(std::string name) { return {ParseErrorKind::Unknown, std::move(name)}; }
  static ParseError malformed(std::string what) { return {ParseErrorKind::Malformed, std::move(what)}; }
  static ParseError unmatched_delimiter() { return {ParseErrorKind::UnmatchedDelimiter, {}}; }
  static ParseError row_break_outside() { return {ParseErrorKind::RowBreakOutside, {}}; }

  // The text shown to the user.
  std::string message() const;
  // Structural form for internal-invariant messages, e.g. Malformed("x").
  std::string debug() const;

  friend bool operator==(const ParseError&, const ParseError&) = default;
};

// Failures of the math font.
enum class FontErrorKind : std::uint8_t {
  InvalidFace,   // "invalid OpenType face"
  MissingGlyph,  // "missing glyph for 'c'"
};

struct FontError {
  FontErrorKind kind = FontErrorKind::InvalidFace;
  char32_t ch = 0;  // MissingGlyph only

  static FontError invalid_face() { return {FontErrorKind::InvalidFace, 0}; }
  static FontError missing_glyph(char32_t c) { return {FontErrorKind::MissingGlyph, c}; }

  std::string message() const;
  std::string debug() const;

  friend bool operator==(const FontError&, const FontError&) = default;
};

// The engine-wide error. Its kinds extend the parser's: the six parse
// kinds come first, then Font, Unsupported, Malformed, InvalidOption.
enum class MathErrorKind : std::uint8_t {
  Parse,          // holds a ParseError; shows its text
  Font,           // holds a FontError; shows its text
  Unsupported,    // "unsupported: {}"
  Malformed,      // "malformed: {}"
  InvalidOption,  // "invalid option: {}"
};

struct MathError {
  MathErrorKind kind = MathErrorKind::Malformed;
  ParseError parse;     // Parse only
  FontError font;       // Font only
  std::string what;     // Unsupported, Malformed, InvalidOption

  MathError() = default;
  // A parse failure becomes a MathError without ceremony.
  MathError(ParseError e) : kind(MathErrorKind::Parse), parse(std::move(e)) {}
  MathError(FontError e) : kind(MathErrorKind::Font), font(e) {}

  static MathError unsupported(std::string what) { return MathError(MathErrorKind::Unsupported, std::move(what)); }
  static MathError malformed(std::string what) { return MathError(MathErrorKind::Malformed, std::move(what)); }
  static MathError invalid_option(std::string what) { return MathError(MathErrorKind::InvalidOption, std::move(what)); }

  std::string message() const;
  std::string debug() const;

  friend bool operator==(const MathError&, const MathError&) = default;

 private:
  MathError(MathErrorKind k, std::string w) : kind(k), what(std::move(w)) {}
};

// For a colour error the parser passes on: Parse passes through; Font
// becomes Malformed of the font error's text; Unsupported keeps its kind
// and text; Malformed and InvalidOption become Malformed of their text.
ParseError parse_error_from_math(MathError e);

// A character quoted between single quotes with the usual escapes
// ('a', '\'', '\\', '\n', '\u{7f}').
std::string quote_char_debug(char32_t c);

// Ends the process after a failed internal check (e.g. a broken built-in
// table), with the message on standard error.
[[noreturn]] void fatal_error(std::string_view message);

}  // namespace inkleaf::math
