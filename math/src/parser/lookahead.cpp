#include "parser/lookahead.h"

#include "symbols/superscript.h"

namespace inkleaf::math {

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// List-end kinds met by the parenthesis look-ahead ("}" always stops it).
constexpr std::uint8_t kEndTab = 1;
constexpr std::uint8_t kEndRow = 2;
constexpr std::uint8_t kEndRight = 4;
constexpr std::uint8_t kEndEnd = 8;
constexpr std::uint8_t kEndBracket = 16;

std::uint8_t ends_mask(const ListEnds& e) {
  return static_cast<std::uint8_t>((e.tab ? kEndTab : 0) | (e.row ? kEndRow : 0) |
                                   (e.right ? kEndRight : 0) | (e.end ? kEndEnd : 0) |
                                   (e.bracket ? kEndBracket : 0));
}

// Commands whose next token is their delimiter.
bool skips_delimiter(std::string_view n) {
  static constexpr std::string_view kNames[] = {
      "big",   "Big",   "bigg",  "Bigg",  "bigl",  "bigr",  "bigm",  "Bigl",  "Bigr",  "Bigm",
      "biggl", "biggr", "biggm", "Biggl", "Biggr", "Biggm", "left",  "right", "middle",
  };
  for (std::string_view k : kNames)
    if (k == n) return true;
  return false;
}

std::size_t skip_spaces(const std::vector<Token>& t, std::size_t i) {
  while (i < t.size() && t[i].kind == TokenKind::Space) ++i;
  return i;
}

bool starts_script(const Token& t) {
  if (t.kind == TokenKind::Superscript || t.kind == TokenKind::Subscript) return true;
  return t.kind == TokenKind::Char && (t.ch == U'\'' || is_superscript_char(t.ch));
}

bool script_follows(const std::vector<Token>& t, std::size_t close) {
  std::size_t j = skip_spaces(t, close + 1);
  return j < t.size() && starts_script(t[j]);
}

// The "[" after a command that takes an optional argument, or kNone.
std::size_t optional_open_after(const std::vector<Token>& t, std::size_t cmd) {
  if (t[cmd].kind != TokenKind::Command || !takes_optional_argument(t[cmd].text)) return kNone;
  std::size_t j = skip_spaces(t, cmd + 1);
  return j < t.size() && t[j].is_char(U'[') ? j : kNone;
}

}  // namespace

bool takes_optional_argument(std::string_view n) {
  return n == "sqrt" || n == "color" || n == "colorbox" || n == "textcolor" ||
         n == "fcolorbox" || n == "xleftarrow" || n == "xrightarrow";
}

OptionalEnd find_optional_end(const std::vector<Token>& t, std::size_t open) {
  std::size_t depth = 0;
  std::size_t nested = 0;
  std::size_t i = open + 1;
  while (i < t.size()) {
    const Token& k = t[i];
    if (k.kind == TokenKind::BeginGroup) {
      ++depth;
    } else if (k.kind == TokenKind::EndGroup) {
      if (depth == 0) return {false, i};
      --depth;
    } else if (depth == 0) {
      if (k.is_char(U']')) {
        if (nested == 0) return {true, i};
        --nested;
      } else if (std::size_t j = optional_open_after(t, i); j != kNone) {
        ++nested;
        i = j;
      }
    }
    ++i;
  }
  return {false, t.size()};
}

bool paren_group_is_scripted(const std::vector<Token>& t, std::size_t open, const ListEnds& ends) {
  std::size_t brace = 0;
  std::size_t paren = 0;
  std::size_t i = open;
  while (i < t.size()) {
    const Token& k = t[i];
    if (k.kind == TokenKind::BeginGroup) {
      ++brace;
      ++i;
      continue;
    }
    if (k.kind == TokenKind::EndGroup) {
      if (brace == 0) return false;
      --brace;
      ++i;
      continue;
    }
    if (brace > 0) {
      ++i;
      continue;
    }
    if (ends_list(ends, k)) return false;
    if (k.kind == TokenKind::Command) {
      if (skips_delimiter(k.text)) {
        i = skip_spaces(t, i + 1);
        if (i < t.size()) ++i;
        continue;
      }
      if (std::size_t j = optional_open_after(t, i); j != kNone) {
        OptionalEnd e = find_optional_end(t, j);
        if (!e.found) return false;
        i = e.index + 1;
        continue;
      }
      ++i;
      continue;
    }
    if (k.is_char(U'(')) {
      ++paren;
    } else if (k.is_char(U')')) {
      if (paren == 1) return script_follows(t, i);
      --paren;
    }
    ++i;
  }
  return false;
}

// ---------------------------------------------------------------------------

void ScanCache::reset(const std::vector<Token>* tokens) {
  tokens_ = tokens;
  built_ = false;
  brace_close_.clear();
  paren_.clear();
  opt_.clear();
}

void ScanCache::ensure_tables() {
  if (built_) return;
  built_ = true;
  const auto& t = *tokens_;
  brace_close_.assign(t.size(), kNone);
  paren_.assign(t.size(), ParenInfo{});
  opt_.assign(t.size(), OptInfo{});
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i].kind == TokenKind::BeginGroup) {
      open.push_back(i);
    } else if (t[i].kind == TokenKind::EndGroup && !open.empty()) {
      brace_close_[open.back()] = i;
      open.pop_back();
    }
  }
}

OptionalEnd ScanCache::find_optional_end(std::size_t open) {
  ensure_tables();
  if (opt_[open].state == 0) compute_optional(open);
  const OptInfo& o = opt_[open];
  return o.state == 1 ? OptionalEnd{true, o.close} : OptionalEnd{false, 0};
}

// Walks from the "[" at open like find_optional_end; every nested optional
// argument met on the way gets its own answer, and answers already known
// are jumped over, so no token is scanned twice.
void ScanCache::compute_optional(std::size_t open) {
  const auto& t = *tokens_;
  std::vector<std::size_t> pending{open};
  auto fail_all = [&] {
    for (std::size_t s : pending) opt_[s] = OptInfo{2, 0};
    pending.clear();
  };
  std::size_t p = open + 1;
  while (!pending.empty()) {
    if (p >= t.size()) return fail_all();
    const Token& k = t[p];
    if (k.kind == TokenKind::BeginGroup) {
      std::size_t c = brace_close(p);
      if (c == kNone) return fail_all();
      p = c + 1;
    } else if (k.kind == TokenKind::EndGroup) {
      return fail_all();
    } else if (k.is_char(U']')) {
      opt_[pending.back()] = OptInfo{1, p};
      pending.pop_back();
      ++p;
    } else if (std::size_t j = optional_open_after(t, p); j != kNone) {
      const OptInfo& o = opt_[j];
      if (o.state == 1) {
        p = o.close + 1;
      } else if (o.state == 2) {
        return fail_all();
      } else {
        pending.push_back(j);
        p = j + 1;
      }
    } else {
      ++p;
    }
  }
}

bool ScanCache::paren_group_is_scripted(std::size_t open, const ListEnds& ends) {
  ensure_tables();
  if (paren_[open].state == 0) compute_paren(open);
  const ParenInfo& info = paren_[open];
  if (info.state != 1) return false;
  if (info.ends_mask & ends_mask(ends)) return false;
  return info.scripted;
}

// Walks from the "(" at open like paren_group_is_scripted, without list
// ends: instead it records which kinds of list end it passed, so that one
// walk answers for every ListEnds. Nested "(" on the way get their answers
// in the same walk, and known answers are jumped over.
void ScanCache::compute_paren(std::size_t open) {
  const auto& t = *tokens_;
  struct Pending {
    std::size_t start;
    std::uint8_t mask;
  };
  std::vector<Pending> pending{{open, 0}};
  auto fail_all = [&](std::uint8_t extra) {
    std::uint8_t m = extra;
    for (std::size_t k = pending.size(); k-- > 0;) {
      m |= pending[k].mask;
      paren_[pending[k].start] = ParenInfo{2, m, false, 0};
    }
    pending.clear();
  };
  std::size_t p = open + 1;
  while (!pending.empty()) {
    if (p >= t.size()) return fail_all(0);
    const Token& k = t[p];
    switch (k.kind) {
      case TokenKind::EndGroup:
        return fail_all(0);
      case TokenKind::BeginGroup: {
        std::size_t c = brace_close(p);
        if (c == kNone) return fail_all(0);
        p = c + 1;
        continue;
      }
      case TokenKind::AlignTab:
        pending.back().mask |= kEndTab;
        ++p;
        continue;
      case TokenKind::Char:
        if (k.ch == U'(') {
          const ParenInfo& inner = paren_[p];
          if (inner.state == 1) {
            pending.back().mask |= inner.ends_mask;
            p = inner.close + 1;
          } else if (inner.state == 2) {
            return fail_all(inner.ends_mask);
          } else {
            pending.push_back({p, 0});
            ++p;
          }
          continue;
        }
        if (k.ch == U')') {
          Pending d = pending.back();
          pending.pop_back();
          paren_[d.start] = ParenInfo{1, d.mask, script_follows(t, p), p};
          if (!pending.empty()) pending.back().mask |= d.mask;
          ++p;
          continue;
        }
        if (k.ch == U']') pending.back().mask |= kEndBracket;
        ++p;
        continue;
      case TokenKind::Command: {
        if (k.is_row_break()) {
          pending.back().mask |= kEndRow;
          ++p;
          continue;
        }
        if (k.text == "end") {
          pending.back().mask |= kEndEnd;
          ++p;
          continue;
        }
        if (k.text == "right") pending.back().mask |= kEndRight;
        if (skips_delimiter(k.text)) {
          p = skip_spaces(t, p + 1);
          if (p < t.size()) ++p;
          continue;
        }
        if (std::size_t j = optional_open_after(t, p); j != kNone) {
          OptionalEnd e = find_optional_end(j);
          if (!e.found) return fail_all(0);
          p = e.index + 1;
          continue;
        }
        ++p;
        continue;
      }
      default:
        ++p;
        continue;
    }
  }
}

}  // namespace inkleaf::math
