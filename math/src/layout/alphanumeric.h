// Mathematical alphanumeric symbols: a character in a font style.
#pragma once

#include <cstdint>

namespace inkleaf::math {

// Font style values: rm 0, bf 1, it 2, sf 3, tt 4, bb 5, cal 6, frak 7,
// scr 8, boldsymbol 9, pmb 10. A character without a styled form comes
// back unchanged.
char32_t math_alphanumeric(char32_t c, uint8_t font_style);

}  // namespace inkleaf::math
