// Text measurement with the fonts that draw the text. The SVG names
// Palette::font_family ("DejaVu Sans"); characters that font lacks are
// measured with the CJK fallback ("Noto Sans CJK SC"), as the rasteriser's
// font fallback draws them. Fonts are found through fontconfig (exact family
// match only) and measured with FreeType; without them a fixed estimate is
// used, so measuring never fails. Thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace inkleaf::mermaid {

struct FontMetrics {
  double ascent = 0;       // baseline to top, positive
  double descent = 0;      // baseline to bottom, positive
  double line_height = 0;  // distance between baselines of two lines
};

FontMetrics font_metrics(double font_size);

// Advance width of one line of plain text (no markup) in SVG units.
double text_width(std::string_view utf8, double font_size, bool bold = false);

// A label cut into display lines, with its measured size.
struct TextBlock {
  std::vector<std::string> lines;  // plain text, one entry per line (at least one)
  double width = 0;                // widest line
  double height = 0;               // lines * line_height
};

// Turns Mermaid label markup into plain display lines:
//  - line breaks: "<br>", "<br/>", "<br />" (any case) and real newlines;
//  - entity codes "#quot;", "#35;", "#x23;" and HTML entities ("&amp;",
//    "&lt;", "&gt;", "&quot;", "&#39;", "&nbsp;", "&#NNN;", "&#xHH;");
//  - simple tags (<b>, </i>, <strong>, <em>, <u>, <span ...>, ...) removed;
//  - a markdown string "`...`" loses its backticks, "**" and "*"/"_" emphasis;
//  - invalid UTF-8 and control characters replaced; over kMaxLabelBytes cut.
std::vector<std::string> label_lines(std::string_view label);

// label_lines plus measurement. With wrap_width > 0, a line wider than that
// is wrapped at spaces (between CJK characters too; a long word is broken).
TextBlock measure_label(std::string_view label, double font_size, bool bold = false,
                        double wrap_width = 0);

// Measures lines that are already plain text.
TextBlock measure_lines(std::vector<std::string> lines, double font_size, bool bold = false);

}  // namespace inkleaf::mermaid
