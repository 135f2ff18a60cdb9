#include "layout/align_rows.h"

namespace inkleaf::math {

// Aligned rows are not set yet; the walk already collects them.
Result<LayoutFrame> layout_align_rows(LayoutContext&, std::vector<std::vector<MathBox>>,
                                      std::vector<std::optional<MathBox>>, std::vector<AlignRowKind>,
                                      std::size_t, Style, bool) {
  return MathError::unsupported("aligned rows");
}

}  // namespace inkleaf::math
