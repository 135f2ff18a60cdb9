// Building list boxes, placing boxes, and read-only queries on box trees.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "layout/box.h"

namespace inkleaf::math {

// HList: width the sum of the widths, height and depth the maxima (from 0)
// of the children's own height and depth.
MathBox measure_box_list(std::vector<MathBox> children);
// HList whose height and depth count each child's shift.
MathBox hlist_with_shifts(std::vector<MathBox> children);
// VList hanging from its first child's baseline; empty vector: empty box.
MathBox pack_vlist(std::vector<MathBox> children);

enum class CellAlign : uint8_t { Left = 0, Center = 1, Right = 2, None = 3 };

MathBox offset_box_x(MathBox box, Dim dx);
MathBox center_in_width(MathBox box, Dim width);
void center_boxes_in_width(std::vector<MathBox>& boxes, Dim width);
MathBox align_in_width(MathBox box, Dim width, CellAlign align);
MathBox pad_box(MathBox box, Dim pad);
MathBox color_box(Color color, MathBox box);
MathBox overlay_accent(MathBox base, MathBox accent, Dim dx, Dim shift);

std::optional<uint16_t> first_glyph_id(const MathBox& box);
std::optional<uint16_t> sole_glyph_id(const MathBox& box);
// Accent kinds are the parser's AccentKind values (hat 0 ... widetilde 13).
std::optional<Dim> accent_cover_width(const MathBox& box, uint8_t accent_kind);

}  // namespace inkleaf::math
