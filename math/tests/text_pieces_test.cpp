#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tree/node.h"
#include "tree/sexpr.h"
#include "tree/text_pieces.h"

using namespace inkleaf::math;

namespace {

// The piece list form of a text node, which names every piece.
std::string form(std::vector<TextPiece> pieces) {
  pieces.push_back(TextPiece::nbsp());  // forces the piece-list form
  std::string s = node_to_sexpr(Node(Node::Text{std::move(pieces), std::nullopt}));
  return s.substr(0, s.size() - std::string(" nbsp))").size()) + ")";
}

}  // namespace

TEST(TextPieces, PushMergesRunsAndSpaces) {
  std::vector<TextPiece> list;
  push_text_piece(list, TextPiece::run(""));
  push_text_piece(list, TextPiece::run("a"));
  push_text_piece(list, TextPiece::run("b"));
  push_text_piece(list, TextPiece::space());
  push_text_piece(list, TextPiece::space());
  push_text_piece(list, TextPiece::ctrl_space());
  push_text_piece(list, TextPiece::ctrl_space());
  push_text_piece(list, TextPiece::run("c"));
  push_text_char(list, U'é');
  push_text_piece(list, TextPiece::symbol("quad"));
  push_text_char(list, U'd');
  EXPECT_EQ(form(std::move(list)), "(text text (run \"ab\" space ctrlspace ctrlspace \"cé\" (symbol quad) \"d\")");

  std::vector<TextPiece> first;
  push_text_piece(first, TextPiece::run("x"));
  std::vector<TextPiece> second;
  second.push_back(TextPiece::run("y"));
  second.push_back(TextPiece::math(Node::atom(U'z')));
  finish_text_pieces(first, std::move(second));
  EXPECT_EQ(form(std::move(first)), "(text text (run \"xy\" (math (atom Ord \"z\")))");
}

TEST(TextPieces, ScanTextChars) {
  EXPECT_EQ(form(scan_text_chars("a  b")), "(text text (run \"a\" space \"b\")");
  EXPECT_EQ(form(scan_text_chars(" x\ty ")), "(text text (run space \"x\ty\" space)");
  std::vector<TextPiece> one = scan_text_chars("∑");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].kind, TextPiece::Kind::Run);
  EXPECT_EQ(one[0].text, "∑");
  EXPECT_TRUE(scan_text_chars("").empty());
  EXPECT_EQ(scan_text_chars("\xFF")[0].text, "\uFFFD");
}

TEST(TextPieces, Join) {
  std::vector<TextPiece> v;
  v.push_back(TextPiece::run("a"));
  v.push_back(TextPiece::symbol("ldots"));
  v.push_back(TextPiece::math(Node::atom(U'm')));
  v.push_back(TextPiece::symbol("quad"));
  v.push_back(TextPiece::run("b"));
  std::vector<TextPiece> inner;
  inner.push_back(TextPiece::run("in"));
  inner.push_back(TextPiece::nbsp());
  inner.push_back(TextPiece::ctrl_space());
  v.push_back(TextPiece::nested(std::move(inner), FontStyle::bf));
  v.push_back(TextPiece::space());
  v.push_back(TextPiece::symbol("qquad"));
  EXPECT_EQ(join_text_pieces(v), "a\u2026 bin    ");
  EXPECT_EQ(joined_piece_text(v), join_text_pieces(v));
}

TEST(TextPieces, BigSizes) {
  const std::pair<const char*, std::optional<BigSize>> cases[] = {
      {"big", BigSize::big},    {"bigl", BigSize::big},   {"bigr", BigSize::big},   {"bigm", BigSize::big},
      {"Big", BigSize::Big},    {"Bigl", BigSize::Big},   {"Bigm", BigSize::Big},   {"bigg", BigSize::bigg},
      {"biggr", BigSize::bigg}, {"Bigg", BigSize::Bigg},  {"Biggm", BigSize::Bigg}, {"bigx", std::nullopt},
      {"bi", std::nullopt},     {"", std::nullopt},       {"biglr", std::nullopt},  {"BIG", std::nullopt},
      {"Biggg", std::nullopt},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(big_size_of(name), want) << name;
}
