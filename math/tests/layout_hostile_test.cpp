// Hostile formulas through the whole pipeline (parse, layout, SVG): each
// gives a document or an error, on a thread with a small stack.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "layout/options.h"
#include "parser/parse.h"
#include "small_stack.h"
#include "svg/formula_svg.h"

namespace inkleaf::math {
namespace {

using testing::run_with_small_stack;

// "OK" or the error's text.
std::string typeset(const std::string& text, bool display) {
  auto tree = math_parse(text);
  if (!tree.ok()) return tree.error().message();
  auto svg = formula_to_svg(*tree, display, layout_options_default());
  return svg.ok() ? "OK" : svg.error().message();
}

TEST(LayoutHostile, RandomConstructs) {
  const char* pieces[] = {"{", "}", "^", "_", "x", "1", " ", "\\frac", "\\sqrt", "\\sqrt[3]", "\\left(",
                          "\\right)", "\\left.", "\\right\\|", "\\big(", "\\Bigg\\langle", "\\sum", "\\int",
                          "\\oint", "\\lim", "\\overset", "\\underset", "\\xrightarrow", "\\overbrace",
                          "\\underbrace", "\\widehat", "\\hat", "\\vec", "\\dddot", "\\cancel", "\\cancelto",
                          "\\boxed", "\\not", "=", "\\color{red}", "\\colorbox{blue}", "\\fcolorbox{red}{blue}",
                          "\\phantom", "\\vphantom", "\\strut", "\\operatorname", "\\binom", "\\overline",
                          "\\underline", "\\mathring", "\\limits", "\\nolimits", "\\max", "\\displaystyle"};
  std::mt19937 rng(7);
  int ok = 0;
  run_with_small_stack([&] {
    for (int round = 0; round < 3000; ++round) {
      std::string text;
      const int len = 1 + static_cast<int>(rng() % 24);
      for (int i = 0; i < len; ++i) text += pieces[rng() % std::size(pieces)];
      const std::string r = typeset(text, round % 2 == 0);
      EXPECT_FALSE(r.empty()) << text;
      ok += r == "OK";
    }
  });
  EXPECT_GT(ok, 0);
}

TEST(LayoutHostile, DeepConstructsStopAtTheLimit) {
  const std::pair<const char*, const char*> shapes[] = {
      {"\\frac{", "}{2}"},       {"\\sqrt[3]{", "}"},          {"x^{", "}"},
      {"\\left(", "\\right)"},   {"\\overset{a}{", "}"},       {"\\underbrace{", "}_{n}"},
      {"\\widehat{", "}"},       {"\\sum_{i}^{", "}"},         {"\\int_{", "}^{1}"},
      {"\\cancelto{0}{", "}"},   {"\\fcolorbox{red}{blue}{", "}"}, {"\\xrightarrow{", "}"},
  };
  run_with_small_stack([&] {
    for (const auto& [open, close] : shapes) {
      for (int depth : {10, 40, 400}) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += open;
        text += "x";
        for (int i = 0; i < depth; ++i) text += close;
        const std::string r = typeset(text, true);
        EXPECT_FALSE(r.empty()) << open;
        if (depth == 10) EXPECT_EQ(r, "OK") << open;
      }
    }
  });
}

TEST(LayoutHostile, FormulaCorpus) {
  std::ifstream in("tests/data/formulas.txt");
  ASSERT_TRUE(in);
  std::string line;
  int n = 0;
  run_with_small_stack([&] {
    while (std::getline(in, line)) {
      EXPECT_FALSE(typeset(line, false).empty()) << line;
      ++n;
    }
  });
  EXPECT_GT(n, 100);
}

}  // namespace
}  // namespace inkleaf::math
