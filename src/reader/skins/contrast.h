// Colour arithmetic of the skins: stored 0xRRGGBB colours, the WCAG contrast
// ratio, the black-or-white partner of a colour and blending. Colours are
// computed as RGB floats and handed to the kit as QColor.
#pragma once

#include <QColor>

#include <cstdint>

namespace inkleaf::skins {

struct Colors;

// A colour as RGB channels and alpha, each 0..1.
struct Rgb {
  float r = 0, g = 0, b = 0, a = 1;
  bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb kWhite{1, 1, 1, 1};
inline constexpr Rgb kBlack{0, 0, 0, 1};

Rgb from_stored(std::uint32_t v);
QColor to_qcolor(const Rgb& c);
Rgb from_qcolor(const QColor& c);
// Channels rounded to 0..255 (halves away from zero) and packed as 0xRRGGBB.
std::uint32_t to_stored(const Rgb& c);

// WCAG 2 contrast ratio, 1 to 21, symmetric.
float contrast_ratio(const Rgb& a, const Rgb& b);
// White text reads strictly better on `v` than black text.
bool prefers_light_text(std::uint32_t v);
// White when white contrasts strictly more with `c` than black, else black.
Rgb black_or_white(const Rgb& c);
// The text colour on the outline sidebar: the scheme's text when it
// contrasts at least 4.5 with the sidebar, else black or white.
Rgb sidebar_foreground(const Colors& colors);

// `base` with `over` laid over it at opacity `a`.
Rgb blend(const Rgb& base, const Rgb& over, float a);
// `c` with its alpha multiplied by `a` (clamped to 0..1).
Rgb with_alpha(Rgb c, float a);

}  // namespace inkleaf::skins
