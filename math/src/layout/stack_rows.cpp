#include "layout/stack_rows.h"

#include "layout/box_builders.h"

namespace inkleaf::math {

MathBox stack_rows(const LayoutContext& ctx, std::vector<MathBox> rows, const std::vector<Dim>& gaps,
                   Style style) {
  if (rows.empty()) return empty_box();
  std::vector<MathBox> items;
  items.reserve(rows.size() * 2);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0 && i - 1 < gaps.size() && !gaps[i - 1].is_zero()) {
      MathBox spacer = empty_box();
      spacer.depth = gaps[i - 1];
      items.push_back(std::move(spacer));
    }
    items.push_back(std::move(rows[i]));
  }
  MathBox box = pack_vlist(std::move(items));
  const Dim axis = ctx.constants.axisHeight * style_scale_factor(ctx.constants, style);
  box.shift = (box.depth - box.height) / Dim::from_int(2) + axis;
  return box;
}

std::vector<Dim> row_gaps(const std::vector<MathBox>& rows, const Dim& baseline_skip,
                          const Dim& line_skip_limit, const Dim& line_skip) {
  std::vector<Dim> gaps;
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    const Dim d = baseline_skip - rows[i].depth - rows[i + 1].height;
    gaps.push_back(Dim::cmp(d, line_skip_limit) == DimOrder::Less ? line_skip : d);
  }
  return gaps;
}

std::vector<Dim> env_row_gaps(const LayoutContext& ctx, const std::vector<MathBox>& rows) {
  const Dim pt = ctx.em_size_pt;
  return row_gaps(rows, Dim::from_int(15) / pt, Dim::from_int(3) / pt, Dim::from_int(4) / pt);
}

std::vector<Dim> substack_row_gaps(const LayoutContext& ctx, const std::vector<MathBox>& rows) {
  std::vector<Dim> gaps;
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    const Dim d = ctx.script_stack_shift - rows[i].depth - rows[i + 1].height;
    gaps.push_back(Dim::cmp(d, ctx.script_stack_gap) == DimOrder::Greater ? d : ctx.script_stack_gap);
  }
  return gaps;
}

}  // namespace inkleaf::math
