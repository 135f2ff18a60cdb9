#include "layout/alphanumeric.h"

namespace inkleaf::math {
namespace {

enum : uint8_t { rm, bf, it, sf, tt, bb, cal, frak, scr, boldsymbol, pmb };

struct Hole {
  char32_t letter;
  char32_t replacement;
};
constexpr Hole kItalicHoles[] = {{U'h', 0x210E}};
constexpr Hole kDoubleStruckHoles[] = {{U'C', 0x2102}, {U'H', 0x210D}, {U'N', 0x2115}, {U'P', 0x2119},
                                       {U'Q', 0x211A}, {U'R', 0x211D}, {U'Z', 0x2124}};
constexpr Hole kScriptHoles[] = {{U'B', 0x212C}, {U'E', 0x2130}, {U'F', 0x2131}, {U'H', 0x210B},
                                 {U'I', 0x2110}, {U'L', 0x2112}, {U'M', 0x2133}, {U'R', 0x211B},
                                 {U'e', 0x212F}, {U'g', 0x210A}, {U'o', 0x2134}};
constexpr Hole kFrakturHoles[] = {{U'C', 0x212D}, {U'H', 0x210C}, {U'I', 0x2111}, {U'R', 0x211C},
                                  {U'Z', 0x2128}};

struct GreekSymbol {
  char32_t c, bold, italic, bold_italic;
};
constexpr GreekSymbol kGreekSymbols[] = {
    {0x03D1, 0x1D6DD, 0x1D717, 0x1D751}, {0x03D5, 0x1D6DF, 0x1D719, 0x1D753},
    {0x03D6, 0x1D6E1, 0x1D71B, 0x1D755}, {0x03F0, 0x1D6DE, 0x1D718, 0x1D752},
    {0x03F1, 0x1D6E0, 0x1D71A, 0x1D754}, {0x03F4, 0x1D6B9, 0x1D6F3, 0x1D72D},
    {0x03F5, 0x1D6DC, 0x1D716, 0x1D750}, {0x2202, 0x1D6DB, 0x1D715, 0x1D74F},
    {0x2207, 0x1D6C1, 0x1D6FB, 0x1D735},
};

template <std::size_t N>
bool hole(const Hole (&holes)[N], char32_t c, char32_t* out) {
  for (const auto& h : holes) {
    if (h.letter == c) {
      *out = h.replacement;
      return true;
    }
  }
  return false;
}

struct Alphabet {
  char32_t upper = 0, lower = 0, digits = 0, greek_upper = 0, greek_lower = 0;
  int greek_symbols = -1;  // 0 bold, 1 italic, 2 bold italic
};

Alphabet alphabet_of(uint8_t style) {
  switch (style) {
    case bf: return {0x1D400, 0x1D41A, 0x1D7CE, 0x1D6A8, 0x1D6C2, 0};
    case it: return {0x1D434, 0x1D44E, 0, 0x1D6E2, 0x1D6FC, 1};
    case sf: return {0x1D5A0, 0x1D5BA, 0x1D7E2, 0, 0, -1};
    case tt: return {0x1D670, 0x1D68A, 0x1D7F6, 0, 0, -1};
    case bb: return {0x1D538, 0x1D552, 0x1D7D8, 0, 0, -1};
    case cal:
    case scr: return {0x1D49C, 0x1D4B6, 0, 0, 0, -1};
    case frak: return {0x1D504, 0x1D51E, 0, 0, 0, -1};
    case boldsymbol: return {0x1D468, 0x1D482, 0x1D7CE, 0x1D71C, 0x1D736, 2};
    default: return {};
  }
}

}  // namespace

char32_t math_alphanumeric(char32_t c, uint8_t style) {
  if (style == rm || style == pmb) return c;
  const Alphabet a = alphabet_of(style);
  if (a.upper == 0) return c;
  char32_t out = 0;
  if (c >= U'A' && c <= U'Z') {
    if (style == bb && hole(kDoubleStruckHoles, c, &out)) return out;
    if ((style == cal || style == scr) && hole(kScriptHoles, c, &out)) return out;
    if (style == frak && hole(kFrakturHoles, c, &out)) return out;
    return a.upper + (c - U'A');
  }
  if (c >= U'a' && c <= U'z') {
    if (style == it && hole(kItalicHoles, c, &out)) return out;
    if ((style == cal || style == scr) && hole(kScriptHoles, c, &out)) return out;
    return a.lower + (c - U'a');
  }
  if (c >= U'0' && c <= U'9') {
    if (a.digits == 0) return c;
    return a.digits + (c - U'0');
  }
  if (a.greek_upper != 0 && c >= 0x0391 && c <= 0x03A9 && c != 0x03A2) return a.greek_upper + (c - 0x0391);
  if (a.greek_lower != 0 && c >= 0x03B1 && c <= 0x03C9) return a.greek_lower + (c - 0x03B1);
  if (a.greek_symbols >= 0) {
    for (const auto& g : kGreekSymbols) {
      if (g.c == c) return a.greek_symbols == 0 ? g.bold : a.greek_symbols == 1 ? g.italic : g.bold_italic;
    }
  }
  return c;
}

}  // namespace inkleaf::math
