// Vertical stacks of rows centred on the math axis, and the gaps between
// their rows.
#pragma once

#include <vector>

#include "layout/box.h"
#include "layout/context.h"
#include "layout/style.h"

namespace inkleaf::math {

// The rows stacked top to bottom with a spacer of gaps[i - 1] before row i
// (none for a zero gap), then raised so that the stack's middle lies on
// the axis. No rows: the empty box.
MathBox stack_rows(const LayoutContext& ctx, std::vector<MathBox> rows, const std::vector<Dim>& gaps,
                   Style style);

// Baseline-to-baseline distance baseline_skip, or line_skip when the rows
// would come closer than line_skip_limit.
std::vector<Dim> row_gaps(const std::vector<MathBox>& rows, const Dim& baseline_skip,
                          const Dim& line_skip_limit, const Dim& line_skip);
// row_gaps with 15 pt, 3 pt and 4 pt.
std::vector<Dim> env_row_gaps(const LayoutContext& ctx, const std::vector<MathBox>& rows);
// The \substack rule: script_stack_shift apart, at least script_stack_gap.
std::vector<Dim> substack_row_gaps(const LayoutContext& ctx, const std::vector<MathBox>& rows);

}  // namespace inkleaf::math
