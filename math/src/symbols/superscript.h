// Unicode superscript letters, digits and minus, which formulas may use in
// place of "^".
#pragma once

namespace inkleaf::math {

// True for the 37 superscript forms of a-z, 0-9 and the minus sign.
bool is_superscript_char(char32_t c);

// The base character of a superscript character (U+00B2 -> '2',
// U+207B -> U+2212 minus sign), or 0 for any other character.
char32_t superscript_base(char32_t c);

}  // namespace inkleaf::math
