#include "symbols/superscript.h"

#include <array>
#include <utility>

namespace inkleaf::math {

namespace {
constexpr std::array<std::pair<char32_t, char32_t>, 37> kSuperscripts = {{
    {U'a', 0x1D43}, {U'b', 0x1D47}, {U'c', 0x1D9C}, {U'd', 0x1D48}, {U'e', 0x1D49},
    {U'f', 0x1DA0}, {U'g', 0x1D4D}, {U'h', 0x02B0}, {U'i', 0x2071}, {U'j', 0x02B2},
    {U'k', 0x1D4F}, {U'l', 0x02E1}, {U'm', 0x1D50}, {U'n', 0x207F}, {U'o', 0x1D52},
    {U'p', 0x1D56}, {U'q', 0x107A5}, {U'r', 0x02B3}, {U's', 0x02E2}, {U't', 0x1D57},
    {U'u', 0x1D58}, {U'v', 0x1D5B}, {U'w', 0x02B7}, {U'x', 0x02E3}, {U'y', 0x02B8},
    {U'z', 0x1DBB}, {U'0', 0x2070}, {U'1', 0x00B9}, {U'2', 0x00B2}, {U'3', 0x00B3},
    {U'4', 0x2074}, {U'5', 0x2075}, {U'6', 0x2076}, {U'7', 0x2077}, {U'8', 0x2078},
    {U'9', 0x2079}, {0x2212, 0x207B},
}};
}  // namespace

char32_t superscript_base(char32_t c) {
  for (const auto& [base, sup] : kSuperscripts)
    if (sup == c) return base;
  return 0;
}

bool is_superscript_char(char32_t c) { return superscript_base(c) != 0; }

}  // namespace inkleaf::math
