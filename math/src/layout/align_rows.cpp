#include "layout/align_rows.h"

#include "layout/box_builders.h"
#include "layout/env_rows.h"

namespace inkleaf::math {
namespace {

MathBox row_spacer(const Dim& gap) {
  MathBox b = empty_box();
  b.depth = gap;
  return b;
}

// The collections' shape, as the callers promise it.
Status<> check_shape(const std::vector<std::vector<MathBox>>& rows,
                     const std::vector<std::optional<MathBox>>& numbers,
                     const std::vector<AlignRowKind>& row_kinds, std::size_t max_columns, bool numbered) {
  std::size_t cells = 0;
  for (const auto& k : row_kinds) {
    if (k.kind == AlignRowKind::Kind::Cells) ++cells;
    if (k.kind == AlignRowKind::Kind::Intertext && !k.intertext) {
      return MathError::unsupported("internal: align row");
    }
  }
  if (cells != rows.size() || (numbered && numbers.size() != rows.size())) {
    return MathError::unsupported("internal: align row count");
  }
  for (const auto& r : rows) {
    if (r.size() > max_columns) return MathError::unsupported("internal: align column count");
  }
  return Ok{};
}

}  // namespace

Result<LayoutFrame> layout_align_rows(LayoutContext& ctx, std::vector<std::vector<MathBox>> rows,
                                      std::vector<std::optional<MathBox>> numbers,
                                      std::vector<AlignRowKind> row_kinds, std::size_t max_columns,
                                      Style style, bool numbered) {
  for (const auto& k : row_kinds) {
    if (k.kind == AlignRowKind::Kind::HLine) return MathError::unsupported("hline in align");
  }
  auto shape = check_shape(rows, numbers, row_kinds, max_columns, numbered);
  if (!shape.ok()) return std::move(shape).error();

  const std::vector<Dim> widths = column_widths_of(rows, max_columns);
  const Dim pair_gap = scale_by_style(ctx.constants, style);
  const Dim row_gap = style_em_fifth(ctx.constants, style);
  std::vector<MathBox> lines;
  lines.reserve(row_kinds.size() * 2);
  std::size_t i = 0;
  for (auto& k : row_kinds) {
    if (!lines.empty()) lines.push_back(row_spacer(row_gap));
    if (k.kind == AlignRowKind::Kind::Intertext) {
      lines.push_back(std::move(*k.intertext));
      continue;
    }
    std::vector<MathBox>& cells = rows[i];
    while (cells.size() < max_columns) cells.push_back(empty_box());
    std::vector<MathBox> items;
    items.reserve(cells.size() * 2);
    for (std::size_t j = 0; j < cells.size(); ++j) {
      if (j > 0 && j % 2 == 0) items.push_back(make_kern(pair_gap));
      items.push_back(align_in_width(std::move(cells[j]), widths[j], j % 2 == 0 ? CellAlign::Right : CellAlign::Left));
    }
    MathBox row = measure_box_list(std::move(items));
    if (numbered) row = attach_row_tag(ctx, std::move(row), std::move(numbers[i]), style);
    lines.push_back(std::move(row));
    ++i;
  }
  return LayoutFrame{pack_vlist(std::move(lines)), static_cast<uint8_t>(AtomClass::Inner)};
}

}  // namespace inkleaf::math
