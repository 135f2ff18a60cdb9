#include <gtest/gtest.h>

#include <string>

#include "error/error.h"
#include "error/result.h"
#include "util/utf8.h"

using namespace inkleaf::math;

TEST(MathErrors, Messages) {
  struct Case {
    MathError e;
    const char* want;
  };
  const Case cases[] = {
      {ParseError::trailing_backslash(), "trailing backslash"},
      {ParseError::unsupported("\\foo"), "unsupported: \\foo"},
      {ParseError::unknown("frob"), "unknown command: frob"},
      {ParseError::malformed("empty input"), "malformed: empty input"},
      {ParseError::unmatched_delimiter(), "unmatched delimiter"},
      {ParseError::row_break_outside(), "row break \\\\ outside an environment"},
      {FontError::invalid_face(), "invalid OpenType face"},
      {FontError::missing_glyph(U'a'), "missing glyph for 'a'"},
      {FontError::missing_glyph(U'\n'), "missing glyph for '\\n'"},
      {FontError::missing_glyph(U'\''), "missing glyph for '\\''"},
      {FontError::missing_glyph(U'\\'), "missing glyph for '\\\\'"},
      {FontError::missing_glyph(U'\t'), "missing glyph for '\\t'"},
      {FontError::missing_glyph(0x7f), "missing glyph for '\\u{7f}'"},
      {FontError::missing_glyph(U'∑'), "missing glyph for '∑'"},
      {MathError::unsupported("x"), "unsupported: x"},
      {MathError::malformed("empty input"), "malformed: empty input"},
      {MathError::invalid_option("em size"), "invalid option: em size"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.e.message(), c.want);
  // The same text through either type reads the same.
  EXPECT_EQ(MathError(ParseError::malformed("empty input")).message(), MathError::malformed("empty input").message());
  EXPECT_EQ(MathError(ParseError::unsupported("t")).message(), MathError::unsupported("t").message());
}

TEST(MathErrors, DebugForms) {
  EXPECT_EQ(MathError(ParseError::malformed("a\"b")).debug(), "Parse(Malformed(\"a\\\"b\"))");
  EXPECT_EQ(MathError(ParseError::trailing_backslash()).debug(), "Parse(TrailingBackslash)");
  EXPECT_EQ(MathError(FontError::missing_glyph(U'x')).debug(), "Font(MissingGlyph { ch: 'x' })");
  EXPECT_EQ(MathError(FontError::invalid_face()).debug(), "Font(InvalidFace)");
  EXPECT_EQ(MathError::unsupported("q").debug(), "Unsupported { what: \"q\" }");
  EXPECT_EQ(MathError::invalid_option("o").debug(), "InvalidOption { what: \"o\" }");
}

TEST(MathErrors, ConversionToParseError) {
  EXPECT_EQ(parse_error_from_math(ParseError::unknown("foo")), ParseError::unknown("foo"));
  EXPECT_EQ(parse_error_from_math(FontError::missing_glyph(U'a')), ParseError::malformed("missing glyph for 'a'"));
  EXPECT_EQ(parse_error_from_math(MathError::unsupported("named color x")), ParseError::unsupported("named color x"));
  EXPECT_EQ(parse_error_from_math(MathError::malformed("m")), ParseError::malformed("m"));
  EXPECT_EQ(parse_error_from_math(MathError::invalid_option("o")), ParseError::malformed("o"));
}

TEST(MathErrors, Result) {
  Result<int> ok = 5;
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 5);
  Result<int> bad = MathError::malformed("m");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "malformed: m");
  Result<int, ParseError> parse_bad = Err(ParseError::unmatched_delimiter());
  EXPECT_FALSE(parse_bad.ok());
  Result<int> widened = Err(ParseError::trailing_backslash());
  EXPECT_EQ(widened.error().kind, MathErrorKind::Parse);
  Status<> done = Ok{};
  EXPECT_TRUE(done);
}

TEST(Utf8, EncodeDecodeAndTrim) {
  EXPECT_EQ(utf8_of(U'a'), "a");
  EXPECT_EQ(utf8_of(0x20AC), "\xE2\x82\xAC");
  EXPECT_EQ(utf8_of(0x107A5), "\xF0\x90\x9E\xA5");
  EXPECT_EQ(utf8_of(0xD800), "\xEF\xBF\xBD");
  EXPECT_EQ(utf8_of(0x110000), "\xEF\xBF\xBD");
  EXPECT_EQ(decode_utf8("a\xE2\x82\xAC" "b"), std::u32string(U"a\u20ACb"));
  // Malformed bytes decode one at a time as U+FFFD.
  EXPECT_EQ(decode_utf8("\xE2\x82x"), std::u32string(U"\uFFFD\uFFFDx"));
  EXPECT_EQ(decode_utf8("\xC0\xAF"), std::u32string(U"\uFFFD\uFFFD"));  // overlong
  EXPECT_EQ(decode_utf8("\xED\xA0\x80"), std::u32string(U"\uFFFD\uFFFD\uFFFD"));  // surrogate
  std::size_t len = 0;
  EXPECT_EQ(decode_utf8_at("x\xF0\x9F\x98\x80", 1, &len), 0x1F600u);
  EXPECT_EQ(len, 4u);
  EXPECT_EQ(trim_unicode("\u3000 \t a b\u00A0\n"), "a b");
  EXPECT_EQ(trim_unicode(" \u2028 "), "");
  EXPECT_EQ(trim_ascii_space("\v\f a \r\n"), "a");
  EXPECT_EQ(trim_ascii_space("\u00A0a"), "\u00A0a");
  EXPECT_TRUE(is_unicode_space(0x85));
  EXPECT_FALSE(is_unicode_space(0x200B));
}
