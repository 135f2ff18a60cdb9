#include "layout/box.h"

namespace inkleaf::math {

namespace {

bool owns_boxes(const MathBox& b) { return !b.children.empty() || b.child != nullptr; }

void release_children(MathBox& root) {
  std::vector<MathBox> work;
  take_box_children(root, work);
  while (!work.empty()) {
    MathBox b = std::move(work.back());
    work.pop_back();
    take_box_children(b, work);
    b.child.reset();  // b is now shallow; its destructor does not descend.
  }
}

}  // namespace

MathBox& MathBox::operator=(MathBox&& other) noexcept {
  if (this == &other) return *this;
  if (owns_boxes(*this)) release_children(*this);
  kind = other.kind;
  width = other.width;
  height = other.height;
  depth = other.depth;
  italic_correction = other.italic_correction;
  shift = other.shift;
  scale = other.scale;
  ch = other.ch;
  glyph_id = other.glyph_id;
  path = std::move(other.path);
  children = std::move(other.children);
  child = std::move(other.child);
  color = other.color;
  stroke = other.stroke;
  amount = other.amount;
  thickness = other.thickness;
  line = std::move(other.line);
  return *this;
}

MathBox::~MathBox() {
  if (owns_boxes(*this)) release_children(*this);
}

void MathBox::drop(MathBox&& box) {
  MathBox gone(std::move(box));
  release_children(gone);
  drop_math_box_fields(gone);
}

void take_box_children(MathBox& box, std::vector<MathBox>& work) {
  if (!box.children.empty()) {
    for (auto& c : box.children) work.push_back(std::move(c));
    box.children.clear();
  }
  if (box.child) {
    work.push_back(std::move(*box.child));
    *box.child = empty_box();
  }
}

void drop_math_box_fields(MathBox& box) {
  box.children.clear();
  box.children.shrink_to_fit();
  box.child.reset();
  box.path.reset();
  box.line.reset();
}

MathBox empty_box() { return MathBox(); }

MathBox make_rule(Dim width, Dim height, Dim depth) {
  MathBox b;
  b.kind = MathBox::Rule;
  b.width = width;
  b.height = height;
  b.depth = depth;
  return b;
}

MathBox make_kern(Dim amount) {
  MathBox b;
  b.kind = MathBox::Kern;
  b.amount = amount;
  b.width = amount;
  return b;
}

MathBox make_glyph_box(Dim scale, char32_t ch, uint16_t glyph_id, Dim width, Dim height, Dim depth,
                       Dim italic_correction) {
  MathBox b;
  b.kind = MathBox::Glyph;
  b.scale = scale;
  b.ch = ch;
  b.glyph_id = glyph_id;
  b.width = width;
  b.height = height;
  b.depth = depth;
  b.italic_correction = italic_correction;
  return b;
}

MathBox make_fallback_glyph_box(Dim scale, std::shared_ptr<const GlyphPath> path, Dim width,
                                Dim height, Dim depth) {
  MathBox b;
  b.kind = MathBox::FallbackGlyph;
  b.scale = scale;
  b.path = std::move(path);
  b.width = width;
  b.height = height;
  b.depth = depth;
  return b;
}

MathBox make_list_box(BoxKind kind, std::vector<MathBox> children, Dim width, Dim height, Dim depth) {
  MathBox b;
  b.kind = kind;
  b.children = std::move(children);
  b.width = width;
  b.height = height;
  b.depth = depth;
  return b;
}

MathBox make_colored(MathBox child, Color color) {
  MathBox b;
  b.kind = MathBox::Colored;
  b.width = child.width;
  b.height = child.height;
  b.depth = child.depth;
  b.color = color;
  b.child = std::make_unique<MathBox>(std::move(child));
  return b;
}

MathBox make_line_box(Dim x1, Dim y1, Dim x2, Dim y2, Dim thickness, Dim width, Dim height,
                      Dim depth) {
  MathBox b;
  b.kind = MathBox::Line;
  b.line = std::make_unique<LineGeometry>(LineGeometry{x1, y1, x2, y2, thickness});
  b.width = width;
  b.height = height;
  b.depth = depth;
  return b;
}

MathBox make_frame_box(Dim thickness, MathBox child, std::optional<Color> stroke) {
  MathBox b;
  b.kind = MathBox::Frame;
  b.thickness = thickness;
  b.width = child.width;
  b.height = child.height;
  b.depth = child.depth;
  b.stroke = stroke;
  b.child = std::make_unique<MathBox>(std::move(child));
  return b;
}

namespace {

MathBox shallow_copy(const MathBox& s) {
  MathBox b;
  b.kind = s.kind;
  b.width = s.width;
  b.height = s.height;
  b.depth = s.depth;
  b.italic_correction = s.italic_correction;
  b.shift = s.shift;
  b.scale = s.scale;
  b.ch = s.ch;
  b.glyph_id = s.glyph_id;
  b.path = s.path;
  b.color = s.color;
  b.stroke = s.stroke;
  b.amount = s.amount;
  b.thickness = s.thickness;
  if (s.line) b.line = std::make_unique<LineGeometry>(*s.line);
  return b;
}

}  // namespace

MathBox clone_math_box(const MathBox& root) {
  struct Task {
    const MathBox* box;
    bool assemble;
  };
  std::vector<Task> tasks;
  std::vector<MathBox> done;
  tasks.push_back({&root, false});
  while (!tasks.empty()) {
    Task t = tasks.back();
    tasks.pop_back();
    const MathBox& s = *t.box;
    if (!t.assemble) {
      if (s.is_list()) {
        tasks.push_back({&s, true});
        for (auto it = s.children.rbegin(); it != s.children.rend(); ++it) tasks.push_back({&*it, false});
      } else if (s.is_wrapper()) {
        tasks.push_back({&s, true});
        if (s.child) tasks.push_back({s.child.get(), false});
      } else {
        done.push_back(shallow_copy(s));
      }
      continue;
    }
    MathBox b = shallow_copy(s);
    if (s.is_list()) {
      const std::size_t n = s.children.size();
      b.children.reserve(n);
      const std::size_t first = done.size() - n;
      for (std::size_t i = first; i < done.size(); ++i) b.children.push_back(std::move(done[i]));
      done.resize(first);
    } else {
      MathBox c;
      if (s.child && !done.empty()) {
        c = std::move(done.back());
        done.pop_back();
      }
      b.child = std::make_unique<MathBox>(std::move(c));
    }
    done.push_back(std::move(b));
  }
  if (done.empty()) return empty_box();
  MathBox out = std::move(done.back());
  done.pop_back();
  return out;
}

std::size_t count_boxes(const MathBox& root) {
  std::size_t n = 0;
  std::vector<const MathBox*> stack{&root};
  while (!stack.empty()) {
    const MathBox* b = stack.back();
    stack.pop_back();
    ++n;
    for (const auto& c : b->children) stack.push_back(&c);
    if (b->child) stack.push_back(b->child.get());
  }
  return n;
}

}  // namespace inkleaf::math
