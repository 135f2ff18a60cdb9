#include <gtest/gtest.h>

#include "layout/box_builders.h"
#include "small_stack.h"

namespace inkleaf::math {
namespace {

Dim D(int64_t n, int64_t d = 1) { return Dim::from_ratio(n, d); }

MathBox sized(Dim w, Dim h, Dim d) { return make_rule(w, h, d); }
MathBox glyph(uint16_t id, Dim w = D(1)) { return make_glyph_box(D(1), U'x', id, w, D(1), D(0), D(0)); }

std::vector<MathBox> vec(MathBox a) {
  std::vector<MathBox> v;
  v.push_back(std::move(a));
  return v;
}
std::vector<MathBox> vec(MathBox a, MathBox b) {
  std::vector<MathBox> v = vec(std::move(a));
  v.push_back(std::move(b));
  return v;
}
std::vector<MathBox> vec(MathBox a, MathBox b, MathBox c) {
  std::vector<MathBox> v = vec(std::move(a), std::move(b));
  v.push_back(std::move(c));
  return v;
}

TEST(BoxModel, EmptyBox) {
  MathBox b = empty_box();
  EXPECT_EQ(b.kind, MathBox::Empty);
  for (const Dim* d : {&b.width, &b.height, &b.depth, &b.italic_correction, &b.shift}) {
    EXPECT_EQ(*d, D(0));
    EXPECT_FALSE(d->nan);
  }
}

TEST(BoxModel, DeepTreesDropAndCloneWithoutRecursion) {
  for (int shape = 0; shape < 2; ++shape) {
    testing::run_with_small_stack([shape] {
      MathBox b = make_rule(D(1), D(1), D(0));
      for (int i = 0; i < 100000; ++i) {
        b = shape == 0 ? make_colored(std::move(b), Color{1, 2, 3}) : measure_box_list(vec(std::move(b)));
      }
      MathBox copy = clone_math_box(b);
      EXPECT_EQ(count_boxes(copy), 100001u);
      EXPECT_EQ(count_boxes(b), 100001u);
      // Walk both to the bottom: same kinds all the way.
      const MathBox* x = &b;
      const MathBox* y = &copy;
      while (x->kind != MathBox::Rule) {
        ASSERT_EQ(x->kind, y->kind);
        x = x->child ? x->child.get() : &x->children[0];
        y = y->child ? y->child.get() : &y->children[0];
      }
      EXPECT_EQ(y->kind, MathBox::Rule);
      MathBox::drop(std::move(b));
      // copy is released by its destructor, also without recursion.
    });
  }
}

TEST(BoxModel, CloneSharesFallbackPathAndKeepsOrder) {
  auto path = std::make_shared<GlyphPath>();
  MathBox fb = make_fallback_glyph_box(D(1, 1000), path, D(1), D(1), D(0));
  EXPECT_EQ(path.use_count(), 2);
  MathBox c = clone_math_box(fb);
  EXPECT_EQ(path.use_count(), 3);
  EXPECT_EQ(c.path.get(), path.get());
  MathBox::drop(std::move(c));
  EXPECT_EQ(path.use_count(), 2);

  MathBox list = measure_box_list(vec(glyph(1), glyph(2), glyph(3)));
  MathBox lc = clone_math_box(list);
  ASSERT_EQ(lc.children.size(), 3u);
  EXPECT_EQ(lc.children[0].glyph_id, 1);
  EXPECT_EQ(lc.children[2].glyph_id, 3);
  MathBox none = clone_math_box(measure_box_list({}));
  EXPECT_EQ(none.kind, MathBox::HList);
  EXPECT_TRUE(none.children.empty());
  MathBox fr = make_frame_box(D(1, 10), glyph(4), Color{1, 1, 1});
  MathBox frc = clone_math_box(fr);
  EXPECT_EQ(frc.child->glyph_id, 4);
  EXPECT_EQ(frc.stroke, std::optional<Color>(Color{1, 1, 1}));
  MathBox line = make_line_box(D(1), D(2), D(3), D(4), D(1, 10), D(0), D(0), D(0));
  EXPECT_EQ(clone_math_box(line).line->y2, D(4));
}

TEST(BoxModel, TakeChildren) {
  MathBox fr = make_frame_box(D(1, 10), glyph(4), std::nullopt);
  std::vector<MathBox> work;
  work.push_back(empty_box());
  take_box_children(fr, work);
  ASSERT_EQ(work.size(), 2u);
  EXPECT_EQ(work.back().glyph_id, 4);
  EXPECT_EQ(fr.child->kind, MathBox::Empty);
  MathBox l = measure_box_list(vec(glyph(1), glyph(2)));
  take_box_children(l, work);
  EXPECT_EQ(work.size(), 4u);
  EXPECT_TRUE(l.children.empty());
}

TEST(BoxLists, Measure) {
  MathBox e = measure_box_list({});
  EXPECT_EQ(e.kind, MathBox::HList);
  EXPECT_EQ(e.width, D(0));
  EXPECT_EQ(pack_vlist({}).kind, MathBox::Empty);

  MathBox one = pack_vlist(vec(sized(D(2), D(1), D(1, 2))));
  EXPECT_EQ(one.kind, MathBox::VList);
  EXPECT_EQ(one.width, D(2));
  EXPECT_EQ(one.height, D(1));
  EXPECT_EQ(one.depth, D(1, 2));
  MathBox two = pack_vlist(vec(sized(D(1), D(1), D(1)), sized(D(3), D(2), D(1, 2))));
  EXPECT_EQ(two.width, D(3));
  EXPECT_EQ(two.height, D(1));
  EXPECT_EQ(two.depth, D(7, 2));

  MathBox raised = sized(D(1), D(1), D(1));
  raised.shift = D(2);
  MathBox m = measure_box_list(vec(clone_math_box(raised)));
  EXPECT_EQ(m.height, D(1));
  MathBox s = hlist_with_shifts(vec(std::move(raised)));
  EXPECT_EQ(s.height, D(3));
  EXPECT_EQ(s.depth, D(0));

  MathBox neg = measure_box_list(vec(sized(D(1), D(-1), D(0)), sized(D(1), D(-2), D(0))));
  EXPECT_EQ(neg.height, D(0));
  MathBox nan_w = measure_box_list(vec(sized(Dim::make_nan(), D(5), D(0)), sized(D(1), D(2), D(1))));
  EXPECT_TRUE(nan_w.width.nan);
  EXPECT_EQ(nan_w.height, D(5));
  EXPECT_EQ(nan_w.depth, D(1));
  MathBox g = make_glyph_box(D(1), U'f', 1, D(1), D(1), D(0), D(1, 10));
  EXPECT_EQ(measure_box_list(vec(std::move(g))).italic_correction, D(0));
}

TEST(BoxPlacement, WorkedNumbers) {
  MathBox b = sized(D(1), D(7, 10), D(-1, 10));
  b.shift = D(1, 5);
  b.italic_correction = D(1, 20);
  MathBox same = offset_box_x(clone_math_box(b), D(0));
  EXPECT_EQ(same.kind, MathBox::Rule);
  EXPECT_EQ(same.shift, D(1, 5));
  EXPECT_EQ(same.italic_correction, D(1, 20));
  MathBox off = offset_box_x(std::move(b), D(1, 2));
  EXPECT_EQ(off.kind, MathBox::HList);
  EXPECT_EQ(off.width, D(3, 2));
  EXPECT_EQ(off.height, D(7, 10));
  EXPECT_EQ(off.depth, D(-1, 10));

  MathBox c = center_in_width(sized(D(1), D(1), D(0)), D(3));
  ASSERT_EQ(c.children.size(), 3u);
  EXPECT_EQ(c.children[0].amount, D(1));
  EXPECT_EQ(c.children[2].amount, D(1));
  EXPECT_EQ(c.width, D(3));
  EXPECT_EQ(center_in_width(sized(D(1), D(1), D(0)), D(1)).kind, MathBox::Rule);
  MathBox wide = center_in_width(sized(D(3), D(1), D(0)), D(1));
  EXPECT_EQ(wide.children[0].amount, D(-1));
  EXPECT_EQ(wide.children[2].amount, D(-1));
  EXPECT_EQ(wide.width, D(1));
  MathBox third = center_in_width(sized(D(0), D(1), D(0)), D(1, 3));
  EXPECT_EQ(third.children[0].amount, D(1, 6));
  EXPECT_EQ(third.children[2].amount, D(1, 6));

  MathBox r = align_in_width(sized(D(1), D(1), D(0)), D(4), CellAlign::Right);
  ASSERT_EQ(r.children.size(), 2u);
  EXPECT_EQ(r.children[0].amount, D(3));
  EXPECT_EQ(r.children[1].kind, MathBox::Rule);
  MathBox l = align_in_width(sized(D(1), D(1), D(0)), D(4), CellAlign::Left);
  EXPECT_EQ(l.children[0].kind, MathBox::Rule);
  EXPECT_EQ(l.children[1].amount, D(3));
  EXPECT_EQ(align_in_width(sized(D(1), D(1), D(0)), D(4), CellAlign::None).kind, MathBox::Rule);

  MathBox p = pad_box(sized(D(2), D(1), D(1, 2)), D(1, 4));
  EXPECT_EQ(p.width, D(5, 2));
  EXPECT_EQ(p.height, D(5, 4));
  EXPECT_EQ(p.depth, D(3, 4));

  MathBox sh = sized(D(1), D(1), D(0));
  sh.shift = D(1, 5);
  EXPECT_EQ(color_box(Color{1, 2, 3}, std::move(sh)).shift, D(1, 5));
}

TEST(BoxPlacement, OverlayAccent) {
  MathBox o = overlay_accent(sized(D(1), D(1), D(0)), sized(D(1, 2), D(1, 5), D(0)), D(-1, 5), D(1));
  ASSERT_EQ(o.kind, MathBox::Overlay);
  ASSERT_EQ(o.children.size(), 2u);
  EXPECT_EQ(o.children[0].kind, MathBox::HList);
  EXPECT_EQ(o.children[0].children[0].amount, D(1, 5));
  EXPECT_EQ(o.children[1].kind, MathBox::Rule);
  EXPECT_EQ(o.children[1].shift, D(1));
  EXPECT_EQ(o.width, D(6, 5));
  EXPECT_EQ(o.height, D(6, 5));
  MathBox p = overlay_accent(sized(D(1), D(1), D(0)), sized(D(1), D(1, 5), D(0)), D(3, 10), D(0));
  EXPECT_EQ(p.children[0].kind, MathBox::Rule);
  EXPECT_EQ(p.children[1].children[0].amount, D(3, 10));
  EXPECT_EQ(p.width, D(13, 10));
  MathBox q = overlay_accent(sized(D(1), D(1), D(1, 5)), sized(D(1), D(1), D(1, 10)), D(0), D(1));
  EXPECT_EQ(q.depth, D(1, 5));
  MathBox n = overlay_accent(sized(D(1), D(1), D(-1, 5)), sized(D(1), D(1), D(1, 10)), D(0), D(1));
  EXPECT_EQ(n.depth, D(0));
}

TEST(BoxQueries, Glyphs) {
  MathBox a = measure_box_list(vec(make_kern(D(1)), make_colored(glyph(10), Color{}), glyph(11)));
  EXPECT_EQ(first_glyph_id(a), std::optional<uint16_t>(10));
  auto path = std::make_shared<GlyphPath>();
  EXPECT_EQ(first_glyph_id(measure_box_list(vec(make_fallback_glyph_box(D(1), path, D(1), D(1), D(0))))),
            std::nullopt);
  MathBox ov = make_list_box(MathBox::Overlay, vec(sized(D(1), D(1), D(0)), glyph(12)), D(1), D(1), D(0));
  EXPECT_EQ(first_glyph_id(ov), std::optional<uint16_t>(12));

  EXPECT_EQ(sole_glyph_id(measure_box_list(vec(make_kern(D(1)), glyph(10), empty_box()))),
            std::optional<uint16_t>(10));
  EXPECT_EQ(sole_glyph_id(measure_box_list(vec(glyph(10), glyph(11)))), std::nullopt);
  EXPECT_EQ(sole_glyph_id(make_frame_box(D(1), glyph(13), std::nullopt)), std::optional<uint16_t>(13));
  EXPECT_EQ(sole_glyph_id(make_list_box(MathBox::Overlay, vec(glyph(12)), D(1), D(1), D(0))), std::nullopt);
  EXPECT_EQ(sole_glyph_id(make_kern(D(1))), std::nullopt);
  EXPECT_EQ(sole_glyph_id(empty_box()), std::nullopt);

  EXPECT_EQ(accent_cover_width(glyph(1), 6), std::nullopt);
  MathBox g = make_glyph_box(D(1), U'x', 1, D(1, 2), D(1), D(0), D(1, 20));
  EXPECT_EQ(accent_cover_width(g, 12), std::optional<Dim>(D(11, 20)));
  EXPECT_EQ(accent_cover_width(measure_box_list(vec(sized(D(2), D(1), D(0)))), 5), std::optional<Dim>(D(2)));
  EXPECT_EQ(accent_cover_width(g, 0), std::optional<Dim>(D(11, 20)));
  EXPECT_EQ(accent_cover_width(g, 13), std::optional<Dim>(D(11, 20)));
  EXPECT_EQ(accent_cover_width(g, 14), std::nullopt);
}

}  // namespace
}  // namespace inkleaf::math
