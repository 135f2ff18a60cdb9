// Colours of formulas: the Color value, the colour models of the LaTeX
// colour commands and the table of named colours.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dim/dim.h"
#include "error/error.h"
#include "error/result.h"

namespace inkleaf::math {

struct Color {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;

  friend bool operator==(const Color&, const Color&) = default;
};

// "#rrggbb", lower-case hexadecimal.
std::string color_hex(const Color& c);

// Colour names, compared byte by byte (case-sensitive).
using NamedColors = std::map<std::string, Color, std::less<>>;

// The models parse_color_spec accepts: "rgb", "RGB", "HTML", "cmyk",
// "gray", "named" (compared exactly after trimming).
enum class ColorModel : std::uint8_t { rgb, RGB, HTML, cmyk, gray, named };

// model and spec are trimmed first. table: the parse's copy of the named
// colours; null means the process-wide table.
Result<Color> parse_color_spec(std::string_view model, std::string_view spec,
                               const NamedColors* table = nullptr);

// Cuts spec at every comma (empty pieces count) into n numbers.
Result<std::vector<Dim>> split_color_components(std::string_view spec, std::size_t n);

// A 0..1 component (clamped) to a channel, rounded half up.
Result<std::uint8_t> unit_channel(const Dim& v);
// A 0..255 component to a channel, rounded half up.
Result<std::uint8_t> rgb255_channel(const Dim& v);
Result<Color> cmyk_to_color(const Dim& c, const Dim& m, const Dim& y, const Dim& k);
// Largest n in 0..255 with n <= v; 0 when there is none or v is nan.
std::uint8_t floor_channel(const Dim& v);

// The (name, colour) rows of a dvipsnames table, in file order. A failed
// check ends the process.
std::vector<std::pair<std::string, Color>> load_named_colours(std::string_view text);
// The eight base colours, then the dvips colours of the embedded table.
NamedColors build_named_colours();
// The process-wide table (76 names), built once on first use.
const NamedColors& named_colors();

}  // namespace inkleaf::math
