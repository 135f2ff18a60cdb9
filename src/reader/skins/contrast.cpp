#include "reader/skins/contrast.h"

#include "reader/skins/storage/settings.h"

#include <algorithm>
#include <cmath>

namespace inkleaf::skins {

namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

float linear(float c) {
  c = clamp01(c);
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float luminance(const Rgb& c) { return 0.2126f * linear(c.r) + 0.7152f * linear(c.g) + 0.0722f * linear(c.b); }

}  // namespace

Rgb from_stored(std::uint32_t v) {
  return Rgb{static_cast<float>((v >> 16) & 0xFF) / 255.0f, static_cast<float>((v >> 8) & 0xFF) / 255.0f,
             static_cast<float>(v & 0xFF) / 255.0f, 1.0f};
}

QColor to_qcolor(const Rgb& c) { return QColor::fromRgbF(clamp01(c.r), clamp01(c.g), clamp01(c.b), clamp01(c.a)); }

Rgb from_qcolor(const QColor& c) {
  const QColor rgb = c.toRgb();
  return Rgb{rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

std::uint32_t to_stored(const Rgb& c) {
  auto channel = [](float v) { return static_cast<std::uint32_t>(std::lround(clamp01(v) * 255.0f)); };
  return channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

float contrast_ratio(const Rgb& a, const Rgb& b) {
  const float la = luminance(a);
  const float lb = luminance(b);
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

Rgb black_or_white(const Rgb& c) { return contrast_ratio(c, kWhite) > contrast_ratio(c, kBlack) ? kWhite : kBlack; }

bool prefers_light_text(std::uint32_t v) { return black_or_white(from_stored(v)) == kWhite; }

Rgb sidebar_foreground(const Colors& colors) {
  const Rgb s = from_stored(colors.sidebar);
  const Rgb t = from_stored(colors.text);
  if (contrast_ratio(s, t) >= 4.5f) return t;
  return black_or_white(s);
}

Rgb blend(const Rgb& base, const Rgb& over, float a) {
  const float alpha = clamp01(over.a * clamp01(a));
  if (alpha >= 1.0f) return Rgb{over.r, over.g, over.b, alpha};
  if (alpha <= 0.0f) return base;
  auto mix = [alpha](float o, float x) { return clamp01(o) * alpha + clamp01(x) * (1.0f - alpha); };
  return Rgb{mix(over.r, base.r), mix(over.g, base.g), mix(over.b, base.b), base.a};
}

Rgb with_alpha(Rgb c, float a) {
  c.a = clamp01(c.a * clamp01(a));
  return c;
}

}  // namespace inkleaf::skins
