// Mermaid style properties ("fill:#f9f,stroke:#333,stroke-width:4px,
// color:#fff,stroke-dasharray: 5 5,font-weight:bold"), as used by classDef,
// style, linkStyle and cssClass statements. Unknown properties are ignored;
// values that are not plain colour/number texts are dropped so nothing
// unexpected reaches the SVG.
#pragma once

#include <string>
#include <string_view>

namespace inkleaf::mermaid {

struct StyleProps {
  std::string fill;
  std::string stroke;
  std::string color;         // text colour
  std::string dash;          // stroke-dasharray
  double stroke_width = -1;  // < 0: not set
  double opacity = -1;       // fill opacity, < 0: not set
  bool bold = false;
  bool italic = false;

  // Overlays the properties set in `o` onto this one.
  void merge(const StyleProps& o);
};

// Parses "key:value,key:value" (also ';'-separated).
StyleProps parse_style(std::string_view text);

}  // namespace inkleaf::mermaid
