// The array environment: aligned columns, vertical rules from the column
// specification, horizontal rules from \hline rows.
#include "layout/box_builders.h"
#include "layout/env_layout.h"
#include "layout/env_rows.h"

namespace inkleaf::math {
namespace {

CellAlign slot_align(ColumnSpec c) {
  switch (c) {
    case ColumnSpec::Left: return CellAlign::Left;
    case ColumnSpec::Right: return CellAlign::Right;
    default: return CellAlign::Center;
  }
}

struct Item {
  enum class Kind : uint8_t { Cells, HLine, Text };
  Kind kind;
  std::vector<MathBox> cells;  // Cells
  MathBox text;                // Text
};

MathBox spacer(const Dim& depth) {
  MathBox b = empty_box();
  b.depth = depth;
  return b;
}

}  // namespace

Result<LayoutFrame> layout_array(LayoutContext& ctx, const std::vector<MatrixRow>& rows,
                                 const std::vector<ColumnSpec>& spec_in, Style style) {
  const Dim t = style_em_twentyfifth(ctx.constants, style);
  const Dim gap = style_mu(ctx.constants, style) * Dim::from_int(10);
  const Dim half_gap = gap / Dim::from_int(2);
  const Dim rule_sep = style_em_fifth(ctx.constants, style);
  const Dim row_gap = rule_sep;

  // Row items, in source order.
  std::vector<Item> items;
  items.reserve(rows.size());
  std::size_t m = 0;
  for (const auto& r : rows) {
    Item item{Item::Kind::HLine, {}, empty_box()};
    if (r.kind == MatrixRow::Kind::Intertext) {
      auto f = take_layout_frame(ctx);
      if (!f.ok()) return std::move(f).error();
      item.kind = Item::Kind::Text;
      item.text = std::move(f->box);
    } else if (r.kind == MatrixRow::Kind::Cells) {
      item.kind = Item::Kind::Cells;
      item.cells.reserve(r.cells.size());
      for (std::size_t j = 0; j < r.cells.size(); ++j) {
        auto f = take_layout_frame(ctx);
        if (!f.ok()) return std::move(f).error();
        item.cells.push_back(std::move(f->box));
      }
      m = std::max(m, item.cells.size());
    }
    items.push_back(std::move(item));
  }

  // Slots: at least as many columns as the longest row has cells.
  std::vector<ColumnSpec> spec = spec_in;
  if (spec.empty()) spec.assign(m, ColumnSpec::Center);
  std::size_t columns = 0;
  for (auto s : spec) columns += s != ColumnSpec::Rule;
  while (columns < m) {
    spec.push_back(ColumnSpec::Center);
    ++columns;
  }
  // The column slot of every column, in order.
  std::vector<std::size_t> column_slot;
  for (std::size_t s = 0; s < spec.size(); ++s) {
    if (spec[s] != ColumnSpec::Rule) column_slot.push_back(s);
  }

  // Slot widths, boundary gaps, positions.
  std::vector<Dim> widths(spec.size(), Dim::zero());
  for (auto& item : items) {
    if (item.kind != Item::Kind::Cells) continue;
    while (item.cells.size() < columns) item.cells.push_back(empty_box());
    for (std::size_t k = 0; k < item.cells.size(); ++k) {
      if (k >= column_slot.size()) return MathError::unsupported("internal: array column out of range");
      Dim& w = widths[column_slot[k]];
      const Dim& cw = item.cells[k].width;
      if (!cw.nan && !w.nan && Dim::cmp(w, cw) == DimOrder::Less) w = cw;
    }
  }
  const std::vector<Dim> gaps = array_column_gaps(spec, gap, half_gap, rule_sep);
  if (!spec.empty() && gaps.size() + 1 != spec.size()) return MathError::unsupported("internal: array gaps");
  std::vector<Dim> x(spec.size(), Dim::zero());
  Dim total = spec.empty() ? Dim::zero() : widths[0];
  for (std::size_t s = 1; s < spec.size(); ++s) {
    x[s] = x[s - 1] + widths[s - 1] + gaps[s - 1];
    total = total + gaps[s - 1] + widths[s];
  }

  // Row boxes and the vertical stack.
  std::vector<MathBox> entries;
  entries.reserve(items.size() * 2);
  for (std::size_t i = 0; i < items.size(); ++i) {
    Item& item = items[i];
    if (item.kind == Item::Kind::HLine) {
      entries.push_back(make_rule(total, t / Dim::from_int(2), t / Dim::from_int(2)));
      if (i + 1 < items.size() && items[i + 1].kind == Item::Kind::HLine) entries.push_back(spacer(rule_sep - t));
      continue;
    }
    if (!entries.empty()) entries.push_back(spacer(row_gap));
    if (item.kind == Item::Kind::Text) {
      entries.push_back(std::move(item.text));
      continue;
    }
    std::vector<MathBox> list;
    list.reserve(spec.size() * 2);
    std::size_t k = 0;
    for (std::size_t s = 0; s < spec.size(); ++s) {
      if (s > 0) list.push_back(make_kern(gaps[s - 1]));
      if (spec[s] == ColumnSpec::Rule) {
        list.push_back(make_kern(Dim::zero()));
      } else {
        if (k >= item.cells.size()) return MathError::unsupported("internal: array cell out of range");
        list.push_back(align_in_width(std::move(item.cells[k++]), widths[s], slot_align(spec[s])));
      }
    }
    entries.push_back(measure_box_list(std::move(list)));
  }
  MathBox stacked = pack_vlist(std::move(entries));

  // Vertical rules, run by run, over the whole height.
  std::vector<MathBox> layers;
  for (std::size_t s = 0; s < spec.size();) {
    if (spec[s] != ColumnSpec::Rule) {
      ++s;
      continue;
    }
    std::size_t e = s;
    while (e + 1 < spec.size() && spec[e + 1] == ColumnSpec::Rule) ++e;
    const Dim xa = s == 0 ? Dim::zero() : x[s] - gaps[s - 1];
    const Dim xb = e + 1 == spec.size() ? total : x[e] + gaps[e];
    const int64_t n = static_cast<int64_t>(e - s + 1);
    const Dim run = Dim::from_int(n) * t + Dim::from_int(n - 1) * rule_sep;
    Dim left = xa + ((xb - xa) - run) / Dim::from_int(2);
    for (int64_t r = 0; r < n; ++r) {
      std::vector<MathBox> parts;
      parts.push_back(make_kern(left));
      parts.push_back(make_rule(t, stacked.height, stacked.depth));
      layers.push_back(measure_box_list(std::move(parts)));
      left = left + t + rule_sep;
    }
    s = e + 1;
  }
  const auto inner = static_cast<uint8_t>(AtomClass::Inner);
  if (layers.empty()) return LayoutFrame{std::move(stacked), inner};
  const Dim w = stacked.width, h = stacked.height, d = stacked.depth;
  layers.insert(layers.begin(), std::move(stacked));
  return LayoutFrame{make_list_box(MathBox::Overlay, std::move(layers), w, h, d), inner};
}

}  // namespace inkleaf::math
