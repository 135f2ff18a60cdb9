// The rows of align, split and aligned-with-rules, as the walk collects
// them row by row, and the routine that sets them.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "error/result.h"
#include "layout/box.h"
#include "layout/context.h"
#include "layout/style.h"

namespace inkleaf::math {

struct AlignRowKind {
  enum class Kind : uint8_t { Cells, HLine, Intertext };
  Kind kind = Kind::Cells;
  std::unique_ptr<MathBox> intertext;  // Intertext only
};

// Sets the collected rows: cell boxes per normal row, one optional number
// box per normal row when numbered, the kind of every source row in order.
Result<LayoutFrame> layout_align_rows(LayoutContext& ctx, std::vector<std::vector<MathBox>> rows,
                                      std::vector<std::optional<MathBox>> numbers,
                                      std::vector<AlignRowKind> row_kinds, std::size_t max_columns,
                                      Style style, bool numbered);

}  // namespace inkleaf::math
