#include "layout/style.h"

namespace inkleaf::math {
namespace {

Dim em_over(const MathConstants& k, Style s, i128 n) {
  const Dim e = scale_by_style(k, s);
  if (e.nan) return e;
  i128 den = 0;
  if (__builtin_mul_overflow(e.den, n, &den)) return Dim::make_nan();
  return Dim::from_ratio(e.num, den);
}

}  // namespace

Dim style_scale_factor(const MathConstants& k, Style s) {
  if (is_text_size(s)) return Dim::from_int(1);
  const int p = is_script_size(s) ? k.scriptPercentScaleDown : k.scriptScriptPercentScaleDown;
  if (p == 0) return Dim::zero();
  return Dim::from_ratio(p, 100);
}

Dim scale_by_style(const MathConstants& k, Style s) { return k.em * style_scale_factor(k, s); }
Dim style_em_fifth(const MathConstants& k, Style s) { return em_over(k, s, 5); }
Dim style_mu(const MathConstants& k, Style s) { return em_over(k, s, 18); }
Dim style_em_twentyfifth(const MathConstants& k, Style s) { return em_over(k, s, 25); }

}  // namespace inkleaf::math
