// The eight math styles and their scale factors.
#pragma once

#include <cstdint>

#include "dim/dim.h"
#include "font/math_constants.h"

namespace inkleaf::math {

// Odd values are cramped; below 2 the display styles.
enum class Style : uint8_t {
  Display = 0,
  DisplayCramped = 1,
  Text = 2,
  TextCramped = 3,
  Script = 4,
  ScriptCramped = 5,
  ScriptScript = 6,
  ScriptScriptCramped = 7,
};

constexpr uint8_t style_value(Style s) { return static_cast<uint8_t>(s); }
constexpr bool is_cramped(Style s) { return (style_value(s) & 1) != 0; }
constexpr bool is_display(Style s) { return style_value(s) < 2; }
// Text size: styles 0 to 3; script size: 4 and 5; the rest scriptscript.
constexpr bool is_text_size(Style s) { return style_value(s) < 4; }
constexpr bool is_script_size(Style s) { return style_value(s) == 4 || style_value(s) == 5; }
constexpr Style cramped(Style s) { return static_cast<Style>(style_value(s) | 1); }

Dim style_scale_factor(const MathConstants& k, Style s);
Dim scale_by_style(const MathConstants& k, Style s);
Dim style_em_fifth(const MathConstants& k, Style s);
Dim style_mu(const MathConstants& k, Style s);
Dim style_em_twentyfifth(const MathConstants& k, Style s);

}  // namespace inkleaf::math
