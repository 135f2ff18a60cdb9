#include "markdown_io/template.h"

#include <gtest/gtest.h>

using inkleaf::markdown_io::fill_template;

TEST(FillTemplate, Cases) {
  EXPECT_EQ(fill_template("Cannot open {path}: {error}", {{"path", "/a.md"}, {"error", "gone"}}),
            "Cannot open /a.md: gone");
  EXPECT_EQ(fill_template("{x} and {x}", {{"x", "1"}}), "1 and 1");
  EXPECT_EQ(fill_template("keep {other}", {{"x", "1"}}), "keep {other}");
  EXPECT_EQ(fill_template("a{x}b", {{"x", ""}}), "ab");
  EXPECT_EQ(fill_template("{Path} {path}", {{"path", "p"}}), "{Path} p");
  // A value is not searched by its own pair, but by the later ones.
  EXPECT_EQ(fill_template("{x}", {{"x", "{x}{x}"}}), "{x}{x}");
  EXPECT_EQ(fill_template("{path}: {error}", {{"path", "a{error}"}, {"error", "x"}}), "ax: x");
  EXPECT_EQ(fill_template("{{x}}", {{"x", "y"}}), "{y}");
}
