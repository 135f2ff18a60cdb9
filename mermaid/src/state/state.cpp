#include "core/common.h"
#include "core/diagrams.h"

namespace inkleaf::mermaid {

Svg render_state(const Source& src, const Palette&) { diagram_error("unsupported diagram type: " + src.type); }

}  // namespace inkleaf::mermaid
