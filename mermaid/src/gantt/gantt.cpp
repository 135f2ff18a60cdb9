// Placeholder until the gantt diagram lands.
#include "core/common.h"
#include "core/diagrams.h"

namespace inkleaf::mermaid {

Svg render_gantt(const Source& src, const Palette&) { diagram_error("unsupported diagram type: " + src.type); }

}  // namespace inkleaf::mermaid
