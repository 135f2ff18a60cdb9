// Shared helpers of the diagram parsers and layouts: the error every parser
// throws, the work limits, and small string utilities.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace inkleaf::mermaid {

// Work limits. A diagram above any of them is refused with a clear error.
inline constexpr std::size_t kMaxInputBytes = 1 << 20;  // 1 MB of text
inline constexpr std::size_t kMaxNodes = 2000;           // nodes / entities / states / actors / tasks / slices
inline constexpr std::size_t kMaxEdges = 5000;           // edges / relations / messages
inline constexpr std::size_t kMaxLabelBytes = 16384;     // longer labels are cut (with an ellipsis)
inline constexpr int kMaxNesting = 64;                   // subgraph / composite state / namespace depth

// The one error type of the diagram code. render() catches it and turns it
// into the Error shown to the user:
//   line > 0:  "syntax error on line N: MESSAGE"
//   line == 0: "MESSAGE"
// Line numbers count lines of the whole diagram text from 1 (front matter
// included), as Source::Line::number gives them.
class DiagramError : public std::runtime_error {
 public:
  DiagramError(int line, std::string message)
      : std::runtime_error(std::move(message)), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

[[noreturn]] inline void syntax_error(int line, std::string message) {
  throw DiagramError(line, std::move(message));
}
[[noreturn]] inline void diagram_error(std::string message) {
  throw DiagramError(0, std::move(message));
}

// Throws "too many nodes (N, the limit is 2000)" style errors.
void check_node_count(std::size_t n, const char* what = "nodes");
void check_edge_count(std::size_t n, const char* what = "edges");

// --- strings ---------------------------------------------------------------
std::string_view trim(std::string_view s);
bool starts_with_word(std::string_view s, std::string_view word);  // word then space/end
bool iequals(std::string_view a, std::string_view b);               // ASCII case-insensitive
std::string to_lower(std::string_view s);                           // ASCII only
std::vector<std::string_view> split(std::string_view s, char sep);  // keeps empty parts
// First whitespace-delimited word and the trimmed rest.
std::pair<std::string_view, std::string_view> split_word(std::string_view s);
// Removes one pair of surrounding double quotes, if present.
std::string_view unquote(std::string_view s);
bool is_space(char c);

// Decodes one UTF-8 code point at s[i], advancing i; invalid bytes give
// U+FFFD and advance by one byte.
char32_t next_code_point(std::string_view s, std::size_t& i);
void append_utf8(std::string& out, char32_t cp);
// Replaces invalid UTF-8 and control characters (except tab/newline) by
// U+FFFD / space, so nothing unprintable reaches the SVG.
std::string sanitize_utf8(std::string_view s);

// Parses a decimal number (optional sign, fraction, exponent); false when the
// whole text is not a finite number.
bool parse_number(std::string_view s, double& out);

}  // namespace inkleaf::mermaid
