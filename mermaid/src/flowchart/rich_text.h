// Markdown strings ("`The **cat** in the *hat*`") in flowchart labels: lines
// of bold/italic runs, wrapped at spaces, measured with the fonts that draw
// them, and drawn as one <text> per line with a <tspan> per run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/svg.h"
#include "core/text.h"

namespace inkleaf::mermaid::flowchart {

struct Run {
  std::string text;
  bool bold = false;
  bool italic = false;
};

struct RichLine {
  std::vector<Run> runs;
  double width = 0;
};

struct RichText {
  std::vector<RichLine> lines;
  double width = 0;
  double height = 0;
};

// True for a label written as a markdown string (in backticks).
bool is_markdown_string(std::string_view label);

// Splits a markdown string into lines of runs; wraps lines wider than
// wrap_width (> 0) at spaces.
// With bold, every run is bold (a bold style on the whole label).
RichText measure_rich(std::string_view label, double font_size, double wrap_width, bool bold = false);

// Draws the lines centred on (cx, cy).
void draw_rich(SvgWriter& w, double cx, double cy, const RichText& text, const TextStyle& style);

}  // namespace inkleaf::mermaid::flowchart
