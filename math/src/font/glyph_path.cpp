#include "font/glyph_path.h"

#include <mutex>
#include <unordered_map>

namespace inkleaf::math {
namespace {

void coord(std::string& out, float v) {
  out += format_dim(Dim::from_f32(v));
  out += ' ';
}

struct PathCache {
  std::mutex mutex;
  bool broken = false;
  std::unordered_map<uint16_t, std::string> map;
};

PathCache& global_glyph_path_cache() {
  static PathCache* cache = new PathCache();  // lives until the process ends
  return *cache;
}

}  // namespace

void SvgPathPen::path_move_to(float x, float y) {
  text += "M ";
  coord(text, x);
  coord(text, y);
}
void SvgPathPen::path_line_to(float x, float y) {
  text += "L ";
  coord(text, x);
  coord(text, y);
}
void SvgPathPen::path_quad_to(float x1, float y1, float x, float y) {
  text += "Q ";
  coord(text, x1);
  coord(text, y1);
  coord(text, x);
  coord(text, y);
}
void SvgPathPen::path_curve_to(float x1, float y1, float x2, float y2, float x, float y) {
  text += "C ";
  coord(text, x1);
  coord(text, y1);
  coord(text, x2);
  coord(text, y2);
  coord(text, x);
  coord(text, y);
}
void SvgPathPen::path_close() { text += "Z "; }

void FilteringPen::move_to(float x, float y) {
  if (open_) close();
  held_line_ = false;
  pending_move_ = true;
  move_x_ = x;
  move_y_ = y;
  last_x_ = x;
  last_y_ = y;
}

void FilteringPen::begin_segment() {
  if (pending_move_) {
    pen_.path_move_to(move_x_, move_y_);
    pending_move_ = false;
    open_ = true;
    start_x_ = move_x_;
    start_y_ = move_y_;
  }
}

void FilteringPen::flush_line() {
  if (held_line_) {
    pen_.path_line_to(line_x_, line_y_);
    held_line_ = false;
  }
}

void FilteringPen::line_to(float x, float y) {
  if (x == last_x_ && y == last_y_) return;
  if (!pending_move_ && !open_) {
    // A segment without a move: start the contour where the pen stands.
    pending_move_ = true;
    move_x_ = last_x_;
    move_y_ = last_y_;
  }
  begin_segment();
  flush_line();
  held_line_ = true;
  line_x_ = x;
  line_y_ = y;
  last_x_ = x;
  last_y_ = y;
}

void FilteringPen::quad_to(float x1, float y1, float x, float y) {
  if (!pending_move_ && !open_) {
    pending_move_ = true;
    move_x_ = last_x_;
    move_y_ = last_y_;
  }
  begin_segment();
  flush_line();
  pen_.path_quad_to(x1, y1, x, y);
  last_x_ = x;
  last_y_ = y;
}

void FilteringPen::curve_to(float x1, float y1, float x2, float y2, float x, float y) {
  if (!pending_move_ && !open_) {
    pending_move_ = true;
    move_x_ = last_x_;
    move_y_ = last_y_;
  }
  begin_segment();
  flush_line();
  pen_.path_curve_to(x1, y1, x2, y2, x, y);
  last_x_ = x;
  last_y_ = y;
}

void FilteringPen::close() {
  pending_move_ = false;
  if (held_line_) {
    if (!(line_x_ == start_x_ && line_y_ == start_y_)) pen_.path_line_to(line_x_, line_y_);
    held_line_ = false;
  }
  if (open_) {
    pen_.path_close();
    open_ = false;
    last_x_ = start_x_;
    last_y_ = start_y_;
  }
}

void FilteringPen::finish() {
  if (open_ || held_line_) close();
  pending_move_ = false;
}

Result<std::string> glyph_svg_path(const MathFont& font, uint32_t glyph_wide) {
  const uint16_t glyph = static_cast<uint16_t>(glyph_wide & 0xFFFF);
  PathCache& cache = global_glyph_path_cache();
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (!cache.broken && !cache.map.empty()) {
      auto it = cache.map.find(glyph);
      if (it != cache.map.end()) return it->second;
    }
  }
  if (!font.face.valid() || glyph >= font.num_glyphs) {
    return MathError(FontError::missing_glyph(U'\uFFFD'));
  }
  SvgPathPen pen;
  {
    FilteringPen filter(pen);
    font.face.draw(glyph, filter);
    filter.finish();
  }
  if (!pen.text.empty() && pen.text.back() == ' ') pen.text.pop_back();
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (!cache.broken) {
      try {
        cache.map[glyph] = pen.text;
      } catch (...) {
        cache.broken = true;
        throw;
      }
    }
  }
  return std::move(pen.text);
}

std::size_t glyph_path_cache_size() {
  PathCache& cache = global_glyph_path_cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  return cache.map.size();
}

GlyphGeometry glyph_svg_geometry(const GlyphBounds& b) {
  return {Dim::from_f32(b.x_min), Dim::from_f32(b.y_min), Dim::from_f32(b.x_max),
          Dim::from_f32(b.y_max)};
}

}  // namespace inkleaf::math
