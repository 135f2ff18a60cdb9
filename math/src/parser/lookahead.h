// Look-aheads over the token list: does a "(" begin a parenthesis group
// that carries a script, and where does an optional argument end.
//
// The plain scans below answer one question by walking forward from the
// given token, which costs time proportional to the rest of the list; a
// parse asks them at many positions, so it uses ScanCache, which gives the
// same answers and does all its work in time linear in the list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "parser/token.h"

namespace inkleaf::math {

// Whether the command accepts a bracketed optional argument: sqrt, color,
// colorbox, textcolor, fcolorbox, xleftarrow, xrightarrow.
bool takes_optional_argument(std::string_view name);

struct OptionalEnd {
  bool found = false;
  std::size_t index = 0;  // the "]" when found; where the scan stopped otherwise
};

// From the "[" at open, finds its matching "]" (braced groups and nested
// optional arguments passed over).
OptionalEnd find_optional_end(const std::vector<Token>& tokens, std::size_t open);

// Whether the "(" at index open has a matching ")" before any list end of
// ends, and that ")" is followed by ^, _, an apostrophe or a superscript
// character.
bool paren_group_is_scripted(const std::vector<Token>& tokens, std::size_t open,
                             const ListEnds& ends);

// Memoised forms of the two scans for one token list, which must not
// change while the cache is in use.
class ScanCache {
 public:
  explicit ScanCache(const std::vector<Token>* tokens = nullptr) : tokens_(tokens) {}
  void reset(const std::vector<Token>* tokens);

  bool paren_group_is_scripted(std::size_t open, const ListEnds& ends);
  OptionalEnd find_optional_end(std::size_t open);

 private:
  struct ParenInfo {
    std::uint8_t state = 0;  // 0 unknown, 1 matched, 2 no match
    std::uint8_t ends_mask = 0;  // list-end kinds met on the way
    bool scripted = false;
    std::size_t close = 0;
  };
  struct OptInfo {
    std::uint8_t state = 0;  // 0 unknown, 1 found, 2 not found
    std::size_t close = 0;
  };

  void ensure_tables();
  void compute_paren(std::size_t open);
  void compute_optional(std::size_t open);
  // Index of the "}" closing the "{" at i, or npos.
  std::size_t brace_close(std::size_t i) const { return brace_close_[i]; }

  const std::vector<Token>* tokens_;
  bool built_ = false;
  std::vector<std::size_t> brace_close_;
  std::vector<ParenInfo> paren_;
  std::vector<OptInfo> opt_;
};

}  // namespace inkleaf::math
