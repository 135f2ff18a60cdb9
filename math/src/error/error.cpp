#include "error/error.h"

#include <cstdio>
#include <cstdlib>

#include "util/utf8.h"

namespace inkleaf::math {

namespace {

std::string quote_text_debug(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

bool printable(char32_t c) {
  if (c < 0x20 || c == 0x7f) return false;
  if (c >= 0x80 && c < 0xa0) return false;                  // C1 controls
  if (c >= 0xd800 && c <= 0xdfff) return false;             // surrogates
  if (c > 0x10ffff) return false;
  if (c == 0xad || (c >= 0x200b && c <= 0x200f) || (c >= 0x2028 && c <= 0x202e) ||
      (c >= 0x2060 && c <= 0x2064) || c == 0xfeff)
    return false;                                           // format characters
  if ((c & 0xfffe) == 0xfffe || (c >= 0xfdd0 && c <= 0xfdef)) return false;  // noncharacters
  if (c >= 0xe000 && c <= 0xf8ff) return false;             // private use
  if (c >= 0xf0000) return false;                           // private use planes
  return true;
}

}  // namespace

std::string quote_char_debug(char32_t c) {
  std::string out = "'";
  switch (c) {
    case '\'': out += "\\'"; break;
    case '\\': out += "\\\\"; break;
    case '\t': out += "\\t"; break;
    case '\r': out += "\\r"; break;
    case '\n': out += "\\n"; break;
    default:
      if (printable(c)) {
        append_utf8(out, c);
      } else {
        char buf[24];
        std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
        out += buf;
      }
  }
  return out + "'";
}

std::string ParseError::message() const {
  switch (kind) {
    case ParseErrorKind::TrailingBackslash: return "trailing backslash";
    case ParseErrorKind::Unsupported: return "unsupported: " + text;
    case ParseErrorKind::Unknown: return "unknown command: " + text;
    case ParseErrorKind::Malformed: return "malformed: " + text;
    case ParseErrorKind::UnmatchedDelimiter: return "unmatched delimiter";
    case ParseErrorKind::RowBreakOutside: return "row break \\\\ outside an environment";
  }
  return "malformed: " + text;
}

std::string ParseError::debug() const {
  switch (kind) {
    case ParseErrorKind::TrailingBackslash: return "TrailingBackslash";
    case ParseErrorKind::Unsupported: return "Unsupported(" + quote_text_debug(text) + ")";
    case ParseErrorKind::Unknown: return "Unknown(" + quote_text_debug(text) + ")";
    case ParseErrorKind::Malformed: return "Malformed(" + quote_text_debug(text) + ")";
    case ParseErrorKind::UnmatchedDelimiter: return "UnmatchedDelimiter";
    case ParseErrorKind::RowBreakOutside: return "RowBreakOutside";
  }
  return "Malformed(" + quote_text_debug(text) + ")";
}

std::string FontError::message() const {
  if (kind == FontErrorKind::MissingGlyph) return "missing glyph for " + quote_char_debug(ch);
  return "invalid OpenType face";
}

std::string FontError::debug() const {
  if (kind == FontErrorKind::MissingGlyph) return "MissingGlyph { ch: " + quote_char_debug(ch) + " }";
  return "InvalidFace";
}

std::string MathError::message() const {
  switch (kind) {
    case MathErrorKind::Parse: return parse.message();
    case MathErrorKind::Font: return font.message();
    case MathErrorKind::Unsupported: return "unsupported: " + what;
    case MathErrorKind::Malformed: return "malformed: " + what;
    case MathErrorKind::InvalidOption: return "invalid option: " + what;
  }
  return "malformed: " + what;
}

std::string MathError::debug() const {
  switch (kind) {
    case MathErrorKind::Parse: return "Parse(" + parse.debug() + ")";
    case MathErrorKind::Font: return "Font(" + font.debug() + ")";
    case MathErrorKind::Unsupported: return "Unsupported { what: " + quote_text_debug(what) + " }";
    case MathErrorKind::Malformed: return "Malformed { what: " + quote_text_debug(what) + " }";
    case MathErrorKind::InvalidOption: return "InvalidOption { what: " + quote_text_debug(what) + " }";
  }
  return "Malformed { what: " + quote_text_debug(what) + " }";
}

ParseError parse_error_from_math(MathError e) {
  switch (e.kind) {
    case MathErrorKind::Parse: return std::move(e.parse);
    case MathErrorKind::Font: return ParseError::malformed(e.font.message());
    case MathErrorKind::Unsupported: return ParseError::unsupported(std::move(e.what));
    case MathErrorKind::Malformed:
    case MathErrorKind::InvalidOption: return ParseError::malformed(std::move(e.what));
  }
  return ParseError::malformed(std::move(e.what));
}

void fatal_error(std::string_view message) {
  std::fprintf(stderr, "inkleaf math: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace inkleaf::math
