// Mermaid style properties ("fill:#f9f,stroke:#333,stroke-width:4px,
// color:#fff,stroke-dasharray: 5 5,font-weight:bold"), as used by classDef,
// style, linkStyle and cssClass statements. Unknown properties are ignored;
// values that are not plain colour/number texts are dropped so nothing
// unexpected reaches the SVG.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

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

// Named styles of a diagram (classDef).
using ClassDefs = std::map<std::string, StyleProps>;

// "classDef a,b fill:#f96,..." after the keyword: adds (merges) the style
// under each name.
void add_class_def(ClassDefs& defs, std::string_view rest);

// A shape's style: the "default" class (when with_default), then its
// classes in order, then its own style statements.
StyleProps resolve_style(const ClassDefs& defs, const std::vector<std::string>& classes, const StyleProps& own,
                         bool with_default = true);

}  // namespace inkleaf::mermaid
