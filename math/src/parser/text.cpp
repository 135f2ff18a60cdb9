#include "parser/text.h"

#include <optional>
#include <string>
#include <utility>

#include "util/utf8.h"

namespace inkleaf::math {

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_text_blank(unsigned char c) { return (c >= 0x09 && c <= 0x0d) || c == ' '; }

// Adds the character at raw[i] (an undecodable byte as U+FFFD) to the
// current run. Returns its byte length.
std::size_t add_char(std::vector<TextPiece>& list, std::string_view raw, std::size_t i) {
  std::size_t len;
  push_text_char(list, decode_utf8_at(raw, i, &len));
  return len;
}

void add_text(std::vector<TextPiece>& list, std::string_view s) {
  push_text_piece(list, TextPiece::run(std::string(s)));
}

struct OpenGroup {
  bool styled = false;              // a \text... group (else a bare brace group)
  std::optional<FontStyle> style;   // its style; none for \text, \mbox
  std::vector<TextPiece> pieces;
};

// The group a text-mode command opens, if any, and its style (none for
// plain text).
struct GroupStyle {
  bool opens = false;
  std::optional<FontStyle> style;
};

GroupStyle group_style_of(std::string_view name) {
  if (name == "text" || name == "mbox") return {true, std::nullopt};
  if (name == "textrm") return {true, FontStyle::rm};
  if (name == "textbf") return {true, FontStyle::bf};
  if (name == "textit") return {true, FontStyle::it};
  if (name == "textsf") return {true, FontStyle::sf};
  if (name == "texttt") return {true, FontStyle::tt};
  return {};
}

}  // namespace

Result<TextMath, ParseError> scan_text_math(std::string_view raw, std::size_t pos, TextMathMode mode,
                                            std::uint64_t budget, std::uint64_t open_groups,
                                            const TextNestError& nest_error,
                                            const TextMathParser& parse_math) {
  const std::size_t start = pos;
  std::size_t depth = 0;
  std::size_t i = pos;
  std::size_t close_len = 0;
  for (;;) {
    if (i >= raw.size()) return ParseError::malformed("unmatched math shift in text");
    char c = raw[i];
    if (c == '{') {
      ++depth;
      ++i;
      continue;
    }
    if (c == '}') {
      if (depth == 0) return ParseError::malformed("unmatched math shift in text");
      --depth;
      ++i;
      continue;
    }
    if (c == '\\') {
      if (mode == TextMathMode::Paren && depth == 0 && i + 1 < raw.size() && raw[i + 1] == ')') {
        close_len = 2;
        break;
      }
      if (i + 1 >= raw.size()) return ParseError::malformed("unmatched math shift in text");
      std::size_t len;
      decode_utf8_at(raw, i + 1, &len);
      i += 1 + len;
      continue;
    }
    if (c == '$' && mode == TextMathMode::Dollar && depth == 0) {
      close_len = 1;
      break;
    }
    ++i;
  }
  if (open_groups >= budget) return nest_error();
  auto node = parse_math(raw.substr(start, i - start), budget - open_groups - 1);
  if (!node) return std::move(node).error();
  return TextMath{i + close_len, std::move(node).value()};
}

Result<std::vector<TextPiece>, ParseError> text_mode_scan(std::string_view raw, std::uint64_t budget,
                                                          const TextNestError& nest_error,
                                                          const TextMathParser& parse_math) {
  std::vector<TextPiece> result;
  std::vector<OpenGroup> groups;
  auto current = [&]() -> std::vector<TextPiece>& {
    return groups.empty() ? result : groups.back().pieces;
  };
  auto open_count = [&] { return static_cast<std::uint64_t>(groups.size()); };

  const std::size_t n = raw.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = static_cast<unsigned char>(raw[i]);
    if (is_text_blank(b)) {
      while (i < n && is_text_blank(static_cast<unsigned char>(raw[i]))) ++i;
      push_text_piece(current(), TextPiece::space());
      continue;
    }
    switch (b) {
      case '%': {
        std::size_t nl = raw.find('\n', i);
        i = nl == std::string_view::npos ? n : nl + 1;
        continue;
      }
      case '~':
        push_text_piece(current(), TextPiece::nbsp());
        ++i;
        continue;
      case '{':
        if (open_count() >= budget) return nest_error();
        groups.push_back(OpenGroup{});
        ++i;
        continue;
      case '}': {
        if (groups.empty()) return ParseError::malformed("unmatched '}'");
        OpenGroup g = std::move(groups.back());
        groups.pop_back();
        if (g.styled)
          push_text_piece(current(), TextPiece::nested(std::move(g.pieces), g.style));
        else
          finish_text_pieces(current(), std::move(g.pieces));
        ++i;
        continue;
      }
      case '#': case '&': case '^': case '_':
        return ParseError::malformed("unexpected token " + std::string(1, static_cast<char>(b)) +
                                     " in text");
      case '$': {
        auto m = scan_text_math(raw, i + 1, TextMathMode::Dollar, budget, open_count(), nest_error,
                                parse_math);
        if (!m) return std::move(m).error();
        push_text_piece(current(), TextPiece::math(std::move(m->node)));
        i = m->end;
        continue;
      }
      case '\\': {
        if (i + 1 >= n) return ParseError::trailing_backslash();
        const unsigned char c = static_cast<unsigned char>(raw[i + 1]);
        if (is_ascii_letter(static_cast<char>(c))) {
          std::size_t j = i + 1;
          while (j < n && is_ascii_letter(raw[j])) ++j;
          std::string_view name = raw.substr(i + 1, j - i - 1);
          while (j < n && (raw[j] == '\t' || raw[j] == '\n' || raw[j] == '\r' || raw[j] == ' ')) ++j;
          i = j;
          if (name == "quad" || name == "qquad") {
            push_text_piece(current(), TextPiece::symbol(std::string(name)));
          } else if (name == "dots" || name == "ldots") {
            push_text_piece(current(), TextPiece::symbol("ldots"));
          } else if (GroupStyle g = group_style_of(name); g.opens) {
            if (i >= n || raw[i] != '{') return ParseError::malformed("expected '{'");
            if (open_count() >= budget) return nest_error();
            ++i;
            groups.push_back(OpenGroup{true, g.style, {}});
          } else if (name == "textbackslash") {
            add_text(current(), "\\");
          } else if (name == "textasciitilde") {
            add_text(current(), "~");
          } else if (name == "textasciicircum") {
            add_text(current(), "^");
          } else {
            return ParseError::unknown("\\" + std::string(name));
          }
          continue;
        }
        if (is_text_blank(c)) {
          push_text_piece(current(), TextPiece::ctrl_space());
          i += 2;
          continue;
        }
        switch (c) {
          case '#': case '$': case '%': case '&': case '_': case '{': case '}':
            add_char(current(), raw, i + 1);
            i += 2;
            continue;
          case '(': {
            auto m = scan_text_math(raw, i + 2, TextMathMode::Paren, budget, open_count(), nest_error,
                                    parse_math);
            if (!m) return std::move(m).error();
            push_text_piece(current(), TextPiece::math(std::move(m->node)));
            i = m->end;
            continue;
          }
          case ')':
            return ParseError::malformed("unmatched math shift in text");
          case '\\':
            return ParseError::malformed("line break in text");
          default: {
            std::size_t len;
            char32_t ch = decode_utf8_at(raw, i + 1, &len);
            return ParseError::unknown("\\" + utf8_of(ch));
          }
        }
      }
      default:
        i += add_char(current(), raw, i);
        continue;
    }
  }
  if (!groups.empty()) return ParseError::malformed("unmatched '{'");
  return result;
}

}  // namespace inkleaf::math
