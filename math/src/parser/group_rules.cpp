#include "parser/group_rules.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace inkleaf::math {

namespace {

std::string_view infix_name(InfixRule r) { return r == InfixRule::Over ? "over" : "choose"; }
std::string_view emitted_name(InfixRule r) { return r == InfixRule::Over ? "frac" : "binom"; }

// An output item: a token, or a reference to a finished segment of output.
// Finished groups are kept as segments and referenced, so that an outer
// infix command moves one item instead of the whole rewritten inner group;
// the output is flattened once at the end.
struct Item {
  Token tok;
  std::int32_t seg = -1;
};
using Items = std::vector<Item>;

bool is_space_item(const Item& it) { return it.seg < 0 && it.tok.kind == TokenKind::Space; }

struct InfixSplit {
  Items left;
  InfixRule rule;
  std::vector<std::pair<Items, InfixRule>> earlier;
};

struct GroupFrame {
  Items tokens;
  std::vector<std::size_t> open_groups;
  std::optional<InfixSplit> infix;
};

Item tok_item(Token t) { return Item{t, -1}; }

void append_trimmed(Items& out, Items& part) {
  std::size_t b = 0;
  std::size_t e = part.size();
  while (b < e && is_space_item(part[b])) ++b;
  while (e > b && is_space_item(part[e - 1])) --e;
  for (std::size_t i = b; i < e; ++i) out.push_back(std::move(part[i]));
}

}  // namespace

std::vector<Token> group_infix_rule(std::vector<Token> tokens, InfixRule rule) {
  const std::string_view infix = infix_name(rule);
  bool present = false;
  for (const Token& t : tokens)
    if (t.kind == TokenKind::Command && t.text == infix) {
      present = true;
      break;
    }
  if (!present) return tokens;

  std::vector<Items> segments;
  std::vector<GroupFrame> stack(1);
  stack.front().tokens.reserve(tokens.size());

  for (const Token& t : tokens) {
    GroupFrame& top = stack.back();
    if (t.kind == TokenKind::Command && t.text == infix) {
      if (!top.open_groups.empty()) {
        std::size_t p = top.open_groups.back();
        top.open_groups.pop_back();
        Items left(std::make_move_iterator(top.tokens.begin() + static_cast<std::ptrdiff_t>(p + 1)),
                   std::make_move_iterator(top.tokens.end()));
        top.tokens.resize(p);
        GroupFrame f;
        f.infix = InfixSplit{std::move(left), rule, {}};
        stack.push_back(std::move(f));
      } else if (top.infix) {
        top.infix->earlier.emplace_back(std::move(top.infix->left), top.infix->rule);
        top.infix->left = std::move(top.tokens);
        top.infix->rule = rule;
        top.tokens = Items{};
        top.open_groups.clear();
      } else {
        top.tokens.push_back(tok_item(t));
      }
      continue;
    }
    if (t.kind == TokenKind::EndGroup) {
      if (top.infix && top.open_groups.empty() && stack.size() > 1) {
        GroupFrame done = std::move(stack.back());
        stack.pop_back();
        Items seg;
        auto emit = [&](Items& part, InfixRule r) {
          seg.push_back(tok_item(Token::command(emitted_name(r))));
          seg.push_back(tok_item(Token::of(TokenKind::BeginGroup)));
          append_trimmed(seg, part);
          seg.push_back(tok_item(Token::of(TokenKind::EndGroup)));
        };
        for (auto& [part, r] : done.infix->earlier) emit(part, r);
        emit(done.infix->left, done.infix->rule);
        seg.push_back(tok_item(Token::of(TokenKind::BeginGroup)));
        append_trimmed(seg, done.tokens);
        seg.push_back(tok_item(Token::of(TokenKind::EndGroup)));
        segments.push_back(std::move(seg));
        stack.back().tokens.push_back(Item{Token{}, static_cast<std::int32_t>(segments.size() - 1)});
        continue;
      }
      if (!top.open_groups.empty()) top.open_groups.pop_back();
      top.tokens.push_back(tok_item(t));
      continue;
    }
    if (t.kind == TokenKind::BeginGroup) {
      top.open_groups.push_back(top.tokens.size());
      top.tokens.push_back(tok_item(t));
      continue;
    }
    top.tokens.push_back(tok_item(t));
  }

  // Unclosed groups that held an infix command go back as written.
  while (stack.size() > 1) {
    GroupFrame done = std::move(stack.back());
    stack.pop_back();
    Items seg;
    seg.push_back(tok_item(Token::of(TokenKind::BeginGroup)));
    auto put_back = [&](Items& part, InfixRule r) {
      for (Item& it : part) seg.push_back(std::move(it));
      seg.push_back(tok_item(Token::command(infix_name(r))));
    };
    for (auto& [part, r] : done.infix->earlier) put_back(part, r);
    put_back(done.infix->left, done.infix->rule);
    for (Item& it : done.tokens) seg.push_back(std::move(it));
    segments.push_back(std::move(seg));
    stack.back().tokens.push_back(Item{Token{}, static_cast<std::int32_t>(segments.size() - 1)});
  }

  // Flatten the segment references.
  std::vector<Token> out;
  out.reserve(tokens.size() + 4 * segments.size());
  struct Cursor {
    const Items* items;
    std::size_t pos;
  };
  std::vector<Cursor> work;
  work.push_back({&stack.front().tokens, 0});
  while (!work.empty()) {
    Cursor& c = work.back();
    if (c.pos == c.items->size()) {
      work.pop_back();
      continue;
    }
    const Item& it = (*c.items)[c.pos++];
    if (it.seg >= 0)
      work.push_back({&segments[static_cast<std::size_t>(it.seg)], 0});
    else
      out.push_back(it.tok);
  }
  return out;
}

}  // namespace inkleaf::math
