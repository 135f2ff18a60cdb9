#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "dim/dim.h"

using namespace inkleaf::math;

namespace {

Dim R(i128 n, i128 d) { return Dim::from_ratio(n, d); }
Dim I(std::int64_t n) { return Dim::from_int(n); }
i128 pow2(int k) { return static_cast<i128>(1) << k; }
i128 pow10(int k) {
  i128 v = 1;
  for (int i = 0; i < k; ++i) v *= 10;
  return v;
}

void expect_dim(const Dim& d, i128 num, i128 den, const char* what) {
  EXPECT_FALSE(d.nan) << what;
  EXPECT_TRUE(d.num == num && d.den == den) << what << ": got " << i128_to_string(d.num) << "/"
                                            << i128_to_string(d.den);
}

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

}  // namespace

TEST(Dim, NormalForm) {
  expect_dim(R(2, 4), 1, 2, "2/4");
  expect_dim(R(3, -6), -1, 2, "3/-6");
  expect_dim(R(-3, -6), 1, 2, "-3/-6");
  expect_dim(R(0, -5), 0, 1, "0/-5");
  // The common factor 2^127 does not fit, so 1 is used and the negative
  // denominator cannot be negated.
  EXPECT_TRUE(R(kI128Min, kI128Min).nan);
  EXPECT_TRUE(R(1, 0).nan);
  // -2^127 / -1 cannot be made positive.
  EXPECT_TRUE(R(kI128Min, -1).nan);
  expect_dim(R(kI128Min, 1), kI128Min, 1, "min/1");
  expect_dim(R(kI128Min, 2), -pow2(126), 1, "min/2");
  Dim n = Dim::make_nan();
  EXPECT_TRUE(n.nan && n.num == 0 && n.den == 1);
}

TEST(Dim, Arithmetic) {
  struct Case {
    const char* what;
    Dim got;
    bool nan;
    i128 num, den;
  };
  const Dim nan = Dim::make_nan();
  const Case cases[] = {
      {"1/3 + 1/6", R(1, 3) + R(1, 6), false, 1, 2},
      {"1/3 - 1/3", R(1, 3) - R(1, 3), false, 0, 1},
      {"nan + 1", nan + I(1), true, 0, 1},
      {"0 * nan", I(0) * nan, true, 0, 1},
      {"nan / 2", nan / I(2), true, 0, 1},
      {"1 / 0", I(1) / I(0), true, 0, 1},
      {"0 / 5", I(0) / I(5), false, 0, 1},
      {"1 / -2", I(1) / I(-2), false, -1, 2},
      {"-3/4 * 2/3", R(-3, 4) * R(2, 3), false, -1, 2},
      {"1/2^64 + 1/2^64 (denominator product overflows)", R(1, pow2(64)) + R(1, pow2(64)), true, 0, 1},
      {"2^100 * 2^30", R(pow2(100), 1) * R(pow2(30), 1), true, 0, 1},
      {"2^100 * 1/2^100", R(pow2(100), 1) * R(1, pow2(100)), false, 1, 1},
      {"products overflow although the reduced result is 2^30",
       R(pow2(100) + 1, 3) * R(3 * pow2(30), pow2(100) + 1), true, 0, 1},
      {"max + 1", R(kI128Max, 1) + I(1), true, 0, 1},
      {"min - 1", R(kI128Min, 1) - I(1), true, 0, 1},
      {"-(min)", -R(kI128Min, 1), true, 0, 1},
      {"abs(min)", Dim::abs(R(kI128Min, 1)), true, 0, 1},
      {"abs(-max)", Dim::abs(R(-kI128Max, 1)), false, kI128Max, 1},
      {"-(1/2)", -R(1, 2), false, -1, 2},
      {"-(0)", -I(0), false, 0, 1},
      {"max / -1", R(kI128Max, 1) / I(-1), false, -kI128Max, 1},
      {"1 / min", I(1) / R(kI128Min, 1), true, 0, 1},
  };
  for (const Case& c : cases) {
    if (c.nan) {
      EXPECT_TRUE(c.got.nan) << c.what;
      EXPECT_TRUE(c.got.num == 0 && c.got.den == 1) << c.what;
    } else {
      expect_dim(c.got, c.num, c.den, c.what);
    }
  }
}

TEST(Dim, Compare) {
  struct Case {
    Dim a, b;
    DimOrder want;
  };
  const Dim nan = Dim::make_nan();
  const Case cases[] = {
      {I(0), R(0, -1), DimOrder::Equal},
      {nan, nan, DimOrder::Unordered},
      {nan, I(1), DimOrder::Unordered},
      {I(1), nan, DimOrder::Unordered},
      {R(1, 3), R(1, 2), DimOrder::Less},
      {R(-1, 3), R(-1, 2), DimOrder::Greater},
      {R(-1, 3), I(0), DimOrder::Less},
      {I(0), R(-1, 3), DimOrder::Greater},
      {R(7, 2), R(7, 2), DimOrder::Equal},
      {R(355, 113), R(22, 7), DimOrder::Less},
      // Cross products would need 256 bits.
      {R(kI128Max, kI128Max - 1), R(kI128Max - 1, kI128Max - 2), DimOrder::Less},
      {R(kI128Min, 1), R(kI128Max, 1), DimOrder::Less},
      {R(kI128Min, 3), R(kI128Min, 3), DimOrder::Equal},
      {R(kI128Max - 2, kI128Max - 1), R(kI128Max - 1, kI128Max), DimOrder::Less},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Dim::cmp(c.a, c.b), c.want) << format_dim(c.a) << " vs " << format_dim(c.b);
  }
  EXPECT_EQ(dim_max(nan, I(1)).nan, true);
  EXPECT_EQ(dim_max(I(1), nan), I(1));
  EXPECT_EQ(dim_max(I(1), I(2)), I(2));
}

TEST(Dim, ToF32) {
  struct Case {
    const char* what;
    Dim d;
    std::uint32_t want;
  };
  const Case cases[] = {
      {"nan", Dim::make_nan(), 0x7fc00000u},
      {"0", I(0), 0x00000000u},
      {"1", I(1), 0x3f800000u},
      {"1/3", R(1, 3), bits(1.0f / 3.0f)},
      {"2/3", R(2, 3), bits(2.0f / 3.0f)},
      {"-7/2", R(-7, 2), bits(-3.5f)},
      {"1/10", R(1, 10), bits(0.1f)},
      {"2^25 + 3 (low bits cut before rounding)", I((1LL << 25) + 3), bits(33554432.0f)},
      {"2^24 + 1 (tie to even)", I((1LL << 24) + 1), bits(16777216.0f)},
      {"2^24 + 3 (the low bit is cut before rounding)", I((1LL << 24) + 3), bits(16777218.0f)},
      {"2^24 + 2", I((1LL << 24) + 2), bits(16777218.0f)},
      {"(2^25 + 2) / 2^25 = 1 + 2^-24 (tie to even, down)", R(pow2(24) + 1, pow2(24)), 0x3f800000u},
      {"1 + 3 * 2^-24 (tie to even, up)", R(pow2(24) + 3, pow2(24)), 0x3f800002u},
      // The smallest magnitudes a Dim can hold are subnormal floats.
      {"1/(2^127 - 1)", R(1, kI128Max), 0x00400000u},
      {"-1/(2^127 - 1)", R(-1, kI128Max), 0x80400000u},
      {"2^-126", R(1, pow2(126)), 0x00800000u},
      {"1/(3 * 2^125) (subnormal, bits shifted out)", R(1, 3 * pow2(125)), 0x00555555u},
      {"2^127 - 1 (low bits cut, no round up)", R(kI128Max, 1), 0x7effffffu},
      {"-2^127", R(kI128Min, 1), 0xff000000u},
      {"huge denominator 1/(2^126 + 1)", R(1, pow2(126) + 1), 0x00800000u},
      {"(2^126+1)/(2^126+3), scaled numerator too wide", R(pow2(126) + 1, pow2(126) + 3), 0x3f800000u},
      {"1 - 1/2^100", R(pow2(100) - 1, pow2(100)), 0x3f800000u},
  };
  for (const Case& c : cases) EXPECT_EQ(bits(Dim::to_f32(c.d)), c.want) << c.what;
}

TEST(Dim, FromF32) {
  expect_dim(Dim::from_f32(0.5f), 1, 2, "0.5");
  expect_dim(Dim::from_f32(-0.0f), 0, 1, "-0.0");
  expect_dim(Dim::from_f32(100.0f), 100, 1, "100");
  expect_dim(Dim::from_f32(-3.5f), -7, 2, "-3.5");
  expect_dim(Dim::from_f32(std::ldexp(1.0f, -103)), 1, pow2(103), "2^-103");
  EXPECT_TRUE(Dim::from_f32(std::ldexp(1.0f, -104)).nan);
  EXPECT_TRUE(Dim::from_f32(std::bit_cast<float>(std::uint32_t{1})).nan);
  EXPECT_TRUE(Dim::from_f32(std::ldexp(1.0f, 127)).nan);
  expect_dim(Dim::from_f32(std::ldexp(1.0f, 126)), pow2(126), 1, "2^126");
  EXPECT_TRUE(Dim::from_f32(INFINITY).nan);
  EXPECT_TRUE(Dim::from_f32(-INFINITY).nan);
  EXPECT_TRUE(Dim::from_f32(NAN).nan);
  // Round trip through to_f32.
  for (float f : {0.1f, 1.0f / 3.0f, 12345.678f, -0.000123f, 3.0e20f})
    EXPECT_EQ(bits(Dim::to_f32(Dim::from_f32(f))), bits(f)) << f;
}

TEST(Dim, ParseDim) {
  struct Case {
    const char* text;
    bool nan;
    i128 num, den;
  };
  const Case cases[] = {
      {"1.50", false, 3, 2},
      {"-.5", false, -1, 2},
      {"5.", false, 5, 1},
      {"2.5e3", false, 2500, 1},
      {"1e-3", false, 1, 1000},
      {"1E+2", false, 100, 1},
      {"  007 ", false, 7, 1},
      {"\t+0.1\n", false, 1, 10},
      {"-0", false, 0, 1},
      {"0e39", false, 0, 1},
      {"0e2147483647", false, 0, 1},
      {"0.00000000000000000000000000000000000001", false, 1, pow10(38)},
      {"170141183460469231731687303715884105727", false, kI128Max, 1},
      {".", true, 0, 1},
      {"", true, 0, 1},
      {"   ", true, 0, 1},
      {"nan", true, 0, 1},
      {"NaN", true, 0, 1},
      {"1e", true, 0, 1},
      {"1e+", true, 0, 1},
      {"e5", true, 0, 1},
      {"1.2.3", true, 0, 1},
      {"1,5", true, 0, 1},
      {"+-1", true, 0, 1},
      {"--1", true, 0, 1},
      {"-", true, 0, 1},
      {"inf", true, 0, 1},
      {"1 000", true, 0, 1},
      {"0x10", true, 0, 1},
      {"1e2147483648", true, 0, 1},
      {"1e-2147483649", true, 0, 1},
      {"1e40", true, 0, 1},
      {"0e-39", true, 0, 1},
      {"1e2147483647", true, 0, 1},
      {"1e-2147483648", true, 0, 1},
      {"0.000000000000000000000000000000000000001", true, 0, 1},  // 39 fraction digits
      {"170141183460469231731687303715884105728", true, 0, 1},
      {"-170141183460469231731687303715884105728", true, 0, 1},
      {"١", true, 0, 1},
  };
  for (const Case& c : cases) {
    Dim d = parse_dim(c.text);
    if (c.nan)
      EXPECT_TRUE(d.nan) << '"' << c.text << '"';
    else
      expect_dim(d, c.num, c.den, c.text);
  }
}

TEST(Dim, Units) {
  struct Case {
    Dim number;
    const char* unit;
    bool present;
    i128 num, den;
  };
  const Case cases[] = {
      {I(12), "pt", true, 6, 5}, {I(18), "mu", true, 1, 1}, {I(1), "bp", true, 1, 10},
      {I(1), "", true, 1, 1},    {I(3), "em", true, 3, 1},  {I(1), "cm", false, 0, 0},
      {I(1), "ex", false, 0, 0}, {I(1), "px", false, 0, 0}, {I(1), "EM", false, 0, 0},
      {I(1), "emm", false, 0, 0}, {I(1), "e", false, 0, 0},
  };
  for (const Case& c : cases) {
    std::optional<Dim> d = dim_with_unit(c.number, c.unit);
    ASSERT_EQ(d.has_value(), c.present) << c.unit;
    if (c.present) expect_dim(*d, c.num, c.den, c.unit);
  }
  EXPECT_TRUE(dim_with_unit(Dim::make_nan(), "pt")->nan);
  EXPECT_TRUE(dim_with_unit(R(1, kI128Max), "mu")->nan);
}

TEST(Dim, FormatDecimal) {
  struct Case {
    i128 num, den;
    const char* want;
    bool exact;
  };
  const Case cases[] = {
      {0, 1, "0.0", true},
      {1, 3, "0.333333333333333333333333", false},
      {2, 3, "0.666666666666666666666666", false},
      {5, 1, "5.0", true},
      {12, 1, "12.0", true},
      {10, 1, "10.0", true},
      {100, 1, "100.0", true},
      {-1, 8, "-0.125", true},
      {-7, 2, "-3.5", true},
      {1, 4, "0.25", true},
      {-1, pow10(30), "-0.0", false},
      {1, pow10(24), "0.000000000000000000000001", true},
      // 10 r does not fit in 128 bits here.
      {5 * pow10(37) + 1, pow10(38), "0.5", false},
      {pow10(38) - 1, pow10(38), "0.999999999999999999999999", false},
      {kI128Max, kI128Max - 1, "1.0", false},
      {kI128Min, 1, "-170141183460469231731687303715884105728.0", true},
      {kI128Max, 1, "170141183460469231731687303715884105727.0", true},
      {kI128Min, 3, "-56713727820156410577229101238628035242.666666666666666666666666", false},
  };
  for (const Case& c : cases) {
    bool exact = !c.exact;
    std::string got = format_decimal(c.num, c.den, 24, &exact);
    EXPECT_EQ(got, c.want) << i128_to_string(c.num) << "/" << i128_to_string(c.den);
    EXPECT_EQ(exact, c.exact) << c.want;
  }
  // The text before trailing zero removal keeps at least one digit.
  EXPECT_EQ(format_decimal(1, 2, 0), "0.0");
  EXPECT_EQ(format_dim(Dim::make_nan()), "NaN");
  EXPECT_EQ(format_dim(R(2, 3)), "0.666666666666666666666666");
  // Even a full 38-digit denominator prints its exact cut digits.
  Dim d = parse_dim("0.50000000000000000000000000000000000001");
  ASSERT_FALSE(d.nan);
  EXPECT_EQ(format_decimal(d.num, d.den, 38), "0.50000000000000000000000000000000000001");
}
