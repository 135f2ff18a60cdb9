// The parser's pieces: tokens after preprocessing, trimming, the infix
// rewrite, the look-aheads, group text, colour scope and the nesting limit.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "parser/lookahead.h"
#include "parser/parse.h"
#include "parser/preproc.h"
#include "parser/readers.h"
#include "parser/text.h"
#include "tree/sexpr.h"

namespace im = inkleaf::math;

namespace {

// The separator goes in only once there is output, so an empty token list gives "", which the "$
// $" row of the rewrite table relies on.
std::string show(const std::vector<im::Token>& toks) {
  std::string out;
  for (const im::Token& t : toks) {
    if (!out.empty()) out += ' ';
    out += im::token_display(t);
  }
  return out;
}

// Success and failure fold into one string, so a table row can expect either a token list or "ERR
// " plus the message. prepared() and answer() follow the same scheme.
std::string lexed(std::string_view text) {
  auto t = im::lex_formula(text);
  return t ? show(*t) : "ERR " + t.error().message();
}

// The error is wrapped in a MathError before its message is read, unlike in lexed(), where the
// error is asked for its message directly.
std::string prepared(std::string_view text) {
  auto t = im::prepare_formula_tokens(text);
  return t ? show(*t) : "ERR " + im::MathError(t.error()).message();
}

std::string answer(const im::Result<im::Node>& r) {
  return r ? "OK " + im::node_to_sexpr(*r) : "ERR " + r.error().message();
}

// nested_braces(2, "x") gives "{{x}}". n must not be negative: the cast would turn it into a huge
// length and the string constructor would throw.
std::string nested_braces(int n, std::string_view inner) {
  return std::string(static_cast<std::size_t>(n), '{') + std::string(inner) +
         std::string(static_cast<std::size_t>(n), '}');
}

}  // namespace

// A comment swallows its newline, so "x%a\ny" has no space token. Spaces vanish after a command
// made of letters but survive after one such as \, or \\. The argument of \text is kept verbatim:
// inner braces must balance, \} does not close it, and % starts no comment there. Without a brace,
// as in "\mbox x", the command is lexed like any other. An invalid UTF-8 byte becomes U+FFFD.
TEST(MathLexer, Tokens) {
  struct Case {
    const char* text;
    const char* tokens;
  } cases[] = {
      {"x % remark", "char:x space"},
      {"x%a\ny", "char:x char:y"},
      {"a\tb\nc", "char:a char:b char:c"},
      {R"(\alpha  x)", "cmd:alpha char:x"},
      {R"(\, x)", "cmd:, space char:x"},
      {R"(\\ \% \ )", "cmd:\\ space cmd:% space cmd: "},
      {R"(\text{a{b}c})", "cmd:text text:a{b}c"},
      {R"(\text{a\}b})", "cmd:text text:a\\}b"},
      {R"(\text {a%}
b})", "cmd:text text:a%}\nb"},
      {R"(\textx{a})", "cmd:textx { char:a }"},
      {R"(\mbox x)", "cmd:mbox char:x"},
      {"$$ $ & ^ _", "$$ space $ space & space ^ space _"},
      {"\xCE\xB1\xFF", "char:\xCE\xB1 char:\xEF\xBF\xBD"},
      {R"(\text{ab)", "ERR malformed: unmatched '{'"},
      {R"(\text{ab\)", "ERR trailing backslash"},
      {"x\\", "ERR trailing backslash"},
  };
  for (const Case& c : cases) EXPECT_EQ(lexed(c.text), c.tokens) << c.text;
}

// \over and \choose are rewritten only inside a closed brace group, so "a \over b" and the
// unclosed "{a \over b" keep the command. A chain nests to the right: a over b over c becomes frac
// a (frac b c), and an empty side still yields "{ }". A lone bracket loses its braces, as do "{
// (}" and "{ ) }", while the exact text "{(}" keeps them.
TEST(MathPreprocess, Rewrites) {
  struct Case {
    const char* text;
    const char* tokens;
  } cases[] = {
      {R"({\bf x })", "cmd:mathbf { char:x }"},
      {R"({\rm  a b})", "cmd:mathrm { char:a space char:b }"},
      {"{[}", "char:["},
      {"{ (}", "char:("},
      {"{ ) }", "char:)"},
      {"{(}", "{ char:( }"},
      {R"({a \over b})", "cmd:frac { char:a } { char:b }"},
      {R"({ a \over b })", "cmd:frac { char:a } { char:b }"},
      {R"({n \choose k})", "cmd:binom { char:n } { char:k }"},
      {R"({a \over b \over c})", "cmd:frac { char:a } cmd:frac { char:b } { char:c }"},
      {R"({a {b \over c} d})", "{ char:a space cmd:frac { char:b } { char:c } space char:d }"},
      {R"({x \over {a \over b}})", "cmd:frac { char:x } { cmd:frac { char:a } { char:b } }"},
      {R"({a \over b \choose c})", "cmd:frac { char:a } cmd:binom { char:b } { char:c }"},
      {R"({a \over })", "cmd:frac { char:a } { }"},
      {R"(a \over b)", "char:a space cmd:over char:b"},
      {R"({a \over b)", "{ char:a space cmd:over char:b"},
      {R"(} \overline{x})", "} space cmd:overline { char:x }"},
      {R"(\genfrac{[}{]}{}{}ab)", "cmd:genfrac { char:[ } { char:] } { } { } char:a char:b"},
      {"  $ x $  ", "char:x"},
      {R"(\[ x \])", "char:x"},
      {"$ $", ""},
      {"$x", "ERR malformed: unmatched math delimiter"},
      {"   ", "ERR malformed: empty input"},
  };
  for (const Case& c : cases) EXPECT_EQ(prepared(c.text), c.tokens) << c.text;
}

TEST(MathPreprocess, TrimKeepsATrailingControlSpace) {
  EXPECT_EQ(im::trim_formula("  x\\ "), "x\\ ");
  // Two backslashes are a command of their own, so the space after them is ordinary and is
  // trimmed. After a single backslash one space belongs to the command, which is why the next case
  // loses just the second of its two spaces.
  EXPECT_EQ(im::trim_formula("  x\\\\ "), "x\\\\");
  EXPECT_EQ(im::trim_formula("x\\  "), "x\\ ");
  // The bytes are U+3000 before the x and U+00A0 after it, so trimming covers more than ASCII
  // blanks.
  EXPECT_EQ(im::trim_formula("\xE3\x80\x80x\xC2\xA0\n"), "x");
}

// The question is whether the ")" that matches the "(" is followed by ^, _, a prime or a
// superscript character, with spaces skipped. A ")" does not count as the match when it sits in
// braces, in an optional argument, or belongs to \big or \right. An unbalanced "}" or an unclosed
// \sqrt[ ends the search with false.
TEST(MathLookahead, ParenGroupIsScripted) {
  struct Case {
    const char* text;
    // Tells the scan that "]" ends the enclosing list. The two rows with "(a]b)^2" differ only in
    // this flag: with it the scan stops at "]" and finds no script, without it "]" is an ordinary
    // character.
    bool bracket_end;
    bool scripted;
  } cases[] = {
      {"(a+b)^2", false, true},
      {"(a+b)_2", false, true},
      {"(a+b) '", false, true},
      {"(a+b)\xC2\xB2", false, true},
      {"(a+b)c", false, false},
      {"(a+b)", false, false},
      {"(a(b)c)^2", false, true},
      {"(a{)}b)^2", false, true},
      {"(a}b)^2", false, false},
      {R"(\left( x \right)^2)", false, false},
      {R"(( \left( x \right) )^2)", false, true},
      {R"((\big) x)^2)", false, true},
      {R"((\sqrt[)]{x})^2)", false, true},
      {R"((\sqrt[x)^2)", false, false},
      {"(a]b)^2", true, false},
      {"(a]b)^2", false, true},
      {"(a", false, false},
  };
  for (const Case& c : cases) {
    auto toks = im::lex_formula(c.text);
    ASSERT_TRUE(toks) << c.text;
    im::ListEnds ends;
    ends.bracket = c.bracket_end;
    // Moves to the first "(", which need not be the first token. Each row must contain one, as
    // nothing else in the loop condition stops the walk.
    std::size_t open = 0;
    while (!toks->at(open).is_char(U'(')) ++open;
    EXPECT_EQ(im::paren_group_is_scripted(*toks, open, ends), c.scripted) << c.text;
    im::ScanCache cache(&*toks);
    EXPECT_EQ(cache.paren_group_is_scripted(open, ends), c.scripted) << c.text;
  }
}

TEST(MathLookahead, FindOptionalEnd) {
  auto toks = im::lex_formula(R"(\sqrt[\sqrt[3]{x}]{y})");
  ASSERT_TRUE(toks);
  im::OptionalEnd e = im::find_optional_end(*toks, 1);
  ASSERT_TRUE(e.found);
  // Counted in tokens: \sqrt is 0, the outer "[" 1, the inner \sqrt[3] takes 2 to 5, {x} takes 6
  // to 8, so the matching "]" is 9. Taking the first "]" would give 5.
  EXPECT_EQ(e.index, 9u);
  // A stray "}" ends the search before the "]" is reached, while a "]" inside balanced braces is
  // passed over.
  EXPECT_FALSE(im::find_optional_end(*im::lex_formula("[a}]"), 0).found);
  EXPECT_TRUE(im::find_optional_end(*im::lex_formula("[{]}]"), 0).found);
}

// The memoised scans answer exactly like the plain ones, for every "(" and
// "[" of many random token lists and every kind of list end.
TEST(MathLookahead, CacheAgreesWithPlainScan) {
  const char* pieces[] = {"(", ")", "[", "]", "{", "}", "^", "_", "'", "x", " ", "&",
                          "\\\\", "\\end", "\\right", "\\left", "\\big", "\\sqrt", "\\color",
                          "\xC2\xB2"};
  // The fixed seed gives the same texts on each run, so a reported failure can be replayed.
  std::mt19937 rng(12345);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    int len = 1 + static_cast<int>(rng() % 40);
    // Pieces are joined without separators, so "\\end" followed by "x" lexes as one longer
    // command. None of the pieces can make the lexer fail, which the assertion below depends on.
    for (int i = 0; i < len; ++i) text += pieces[rng() % std::size(pieces)];
    auto toks = im::lex_formula(text);
    ASSERT_TRUE(toks);
    // One cache serves all positions and masks of a text. An answer remembered for one set of list
    // ends and wrongly reused for another would therefore show up.
    im::ScanCache cache(&*toks);
    for (std::size_t i = 0; i < toks->size(); ++i) {
      if (toks->at(i).is_char(U'(')) {
        // Steps of 7 try ten of the 64 flag sets, from none (0) to all (63), and both values of
        // each flag occur. Mask 21, for example, is 16 + 4 + 1 and sets end, row and brace.
        for (int mask = 0; mask < 64; mask += 7) {
          im::ListEnds ends;
          ends.brace = mask & 1;
          ends.tab = mask & 2;
          ends.row = mask & 4;
          ends.right = mask & 8;
          ends.end = mask & 16;
          ends.bracket = mask & 32;
          ASSERT_EQ(cache.paren_group_is_scripted(i, ends), im::paren_group_is_scripted(*toks, i, ends))
              << text << " at " << i << " mask " << mask;
        }
      }
      if (toks->at(i).is_char(U'[')) {
        im::OptionalEnd plain = im::find_optional_end(*toks, i);
        im::OptionalEnd cached = cache.find_optional_end(i);
        ASSERT_EQ(cached.found, plain.found) << text << " at " << i;
        // The index is compared only for a match; without one, agreeing on found is enough.
        if (plain.found) {
          ASSERT_EQ(cached.index, plain.index) << text << " at " << i;
        }
      }
    }
  }
}

// The lexer drops the space after \alpha, so the reader has to put one back before a letter, or
// "\alpha b" would read as \alphab. Before "{" or a digit none is needed. Escaped symbols lose
// their backslash, and inner braces and spaces are kept.
TEST(MathReaders, GroupText) {
  struct Case {
    const char* text;
    const char* result;
  } cases[] = {
      {R"({a\,b})", "a,b"},
      {R"({\alpha b})", "\\alpha b"},
      {R"({\alpha{}b\beta2})", "\\alpha{}b\\beta2"},
      {"{x{y}z}", "x{y}z"},
      {"{ a }", " a "},
      {R"({\{\%})", "{%"},
      {"{a^2}", "ERR malformed: unexpected token ^ in group text"},
      {"x", "ERR malformed: expected '{'"},
      {"{a", "ERR malformed: unmatched '{'"},
  };
  for (const Case& c : cases) {
    auto toks = im::lex_formula(c.text);
    ASSERT_TRUE(toks);
    // The state receives the address of colours, so colours is declared first and outlives it.
    im::ParseColors colours;
    im::ParseState st(std::move(toks).value(), &colours, 32);
    auto r = im::read_group_text(st);
    EXPECT_EQ(r ? *r : "ERR " + r.error().message(), c.result) << c.text;
  }
}

TEST(MathReaders, DimensionsAndDelimiterTexts) {
  EXPECT_EQ(*im::read_dim_argument("-.5em"), im::Dim::from_ratio(-1, 2));
  // Ten points make one unit, so 12 pt is 12/10 = 6/5. A number without a unit is taken as it is.
  EXPECT_EQ(*im::read_dim_argument("12 pt"), im::Dim::from_ratio(6, 5));
  EXPECT_EQ(*im::read_dim_argument(" 3 "), im::Dim::from_int(3));
  // There is no exponent syntax: the number ends after "1" and the rest is read as the unit.
  EXPECT_EQ(im::read_dim_argument("1e3pt").error().message(), "unsupported: dimension unit e3pt");
  EXPECT_EQ(im::read_dim_argument("+").error().message(), "malformed: invalid dimension `+`");
  EXPECT_EQ(im::parse_delimiter_text(" \\. ")->kind, im::Delimiter::Kind::None);
  EXPECT_EQ(*im::parse_delimiter_text("{"), im::Delimiter::named("{"));
  EXPECT_EQ(*im::parse_delimiter_text("\\Vert"), im::Delimiter::named("Vert"));
  EXPECT_EQ(*im::parse_delimiter_text("|"), im::Delimiter::character(U'|'));
}

TEST(MathColours, DefinitionsLastOneFormula) {
  EXPECT_EQ(answer(im::math_parse(R"(\definecolor{mine}{RGB}{0,128,255}\color{mine}x)")),
            "OK (color #0080ff (atom Ord \"x\"))");
  // A second parse does not know "mine", because the definition ended with the formula before it.
  EXPECT_EQ(answer(im::math_parse(R"(\color{mine}x)")), "ERR unsupported: named color mine");

  auto parsed = im::math_parse_driver(R"(\definecolor{red}{rgb}{0,0,1}x)", im::ParseOptions{});
  ASSERT_TRUE(parsed);
  im::NamedColors table = parsed->colours.to_map();
  EXPECT_EQ(table.at("red"), (im::Color{0, 0, 255}));
  // Names are case-sensitive, so redefining "red" leaves "Red" alone. The table also keeps its
  // size, as the new value replaces an entry instead of adding one.
  EXPECT_EQ(table.at("Red"), (im::Color{255, 0, 0}));
  EXPECT_EQ(table.size(), im::named_colors().size());
  EXPECT_EQ(im::named_colors().at("red"), (im::Color{255, 0, 0}));
}

TEST(MathNesting, ThirtyOneLevelsParseAndThirtyTwoFail) {
  EXPECT_EQ(answer(im::math_parse(nested_braces(31, "x"))), "OK (atom Ord \"x\")");
  EXPECT_EQ(answer(im::math_parse(nested_braces(32, "x"))),
            "ERR malformed: input nests deeper than 32 levels");
  // Arguments count too: each \frac argument is one level.
  std::string fracs;
  // The second argument of each \frac is the next \frac, so 31 repetitions nest 31 deep instead of
  // standing side by side. One more in front crosses the limit.
  for (int i = 0; i < 31; ++i) fracs += "\\frac1";
  EXPECT_EQ(answer(im::math_parse(fracs + "2")).substr(0, 8), "OK (frac");
  EXPECT_EQ(answer(im::math_parse("\\frac1" + fracs + "2")),
            "ERR malformed: input nests deeper than 32 levels");
}

TEST(MathNesting, TextArgumentsShareTheBudget) {
  // 30 braces put the text at depth 31: its budget is one level.
  EXPECT_EQ(answer(im::math_parse(nested_braces(30, R"(\text{{a}})"))), "OK (text text \"a\")");
  // The brace uses up the one level left, and the formula between the dollar signs needs another.
  // A second brace in its place fails the same way.
  EXPECT_EQ(answer(im::math_parse(nested_braces(30, R"(\text{{$x$}})"))),
            "ERR malformed: input nests deeper than 32 levels");
  EXPECT_EQ(answer(im::math_parse(nested_braces(30, R"(\text{{{a}}})"))),
            "ERR malformed: input nests deeper than 32 levels");
  // With a looser parse limit the text's own limit of 32 decides.
  im::ParseOptions loose;
  // The wording tells the two limits apart: "input nests" comes from the parse limit, "text nests"
  // from the text's own. The braces of \text itself are not counted, since 32 groups inside them
  // still pass.
  loose.max_depth = 100;
  auto deep_text = im::math_parse_driver("\\text{" + nested_braces(33, "a") + "}", loose);
  ASSERT_FALSE(deep_text);
  EXPECT_EQ(deep_text.error().message(), "malformed: text nests deeper than 32 levels");
  EXPECT_TRUE(im::math_parse_driver("\\text{" + nested_braces(32, "a") + "}", loose));
}

// Errors of the text scanner that the lexer's verbatim argument never lets
// through from a formula.
TEST(MathTextMode, ScannerGuards) {
  // The caller supplies the error for an exhausted budget, so the message "nest" shows that the
  // scanner used this callback and not an error of its own.
  im::TextNestError nest = [] { return im::ParseError::malformed("nest"); };
  im::TextMathParser math = [](std::string_view, std::uint64_t) -> im::Result<im::Node, im::ParseError> {
    return im::Node();
  };
  EXPECT_EQ(im::text_mode_scan("a}b", 32, nest, math).error().message(), "malformed: unmatched '}'");
  EXPECT_EQ(im::text_mode_scan("a\\", 32, nest, math).error().message(), "trailing backslash");
  EXPECT_EQ(im::text_mode_scan("{a}", 0, nest, math).error().message(), "malformed: nest");
  EXPECT_EQ(im::text_mode_scan("$x$", 0, nest, math).error().message(), "malformed: nest");
  // The group and the formula stand side by side here, and a budget of 2 covers both.
  EXPECT_TRUE(im::text_mode_scan("{a}$x$", 2, nest, math));
}

// Parses share no mutable state: the corpus parsed on four threads at once
// gives the trees of a parse on one thread.
TEST(MathParse, ConcurrentParsesAgree) {
  // The path is relative to the working directory. If the file cannot be opened, no line is read
  // and the assertion on an empty list stops the test.
  std::ifstream in("tests/data/formulas.txt");
  std::vector<std::string> formulas;
  for (std::string line; std::getline(in, line);) formulas.push_back(line);
  ASSERT_FALSE(formulas.empty());
  // Redefines a built-in colour, so a definition leaking from one parse into another would change
  // what "red" gives elsewhere.
  formulas.push_back(R"(\definecolor{red}{rgb}{0,0,1}\color{red}x)");
  std::vector<std::string> expected;
  for (const std::string& f : formulas) expected.push_back(answer(im::math_parse(f)));
  std::vector<std::vector<std::string>> got(4);
  std::vector<std::thread> threads;
  // Each thread appends to its own vector. got has its final size before the first thread starts,
  // so the captured references stay valid.
  for (auto& out : got)
    threads.emplace_back([&formulas, &out] {
      for (int round = 0; round < 3; ++round)
        for (const std::string& f : formulas) out.push_back(answer(im::math_parse(f)));
    });
  // Results are compared only after the join, when no thread writes to them any more.
  for (auto& t : threads) t.join();
  // The rounds follow one another in each vector, so the remainder finds the formula: with 10
  // formulas, entry 23 is formula 3 of the third round.
  for (const auto& out : got)
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], expected[i % formulas.size()]);
  EXPECT_EQ(answer(im::math_parse(R"(\color{red}x)")), "OK (color #ff0000 (atom Ord \"x\"))");
}
