#include "font/face.h"

#include <hb.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace inkleaf::math {

struct FontFace::Impl {
  std::string_view data;
  sfnt::TableDirectory directory;
  uint16_t num_glyphs = 0;
  uint16_t number_of_hmetrics = 0;
  std::optional<sfnt::Bytes> hmtx;
  hb_blob_t* blob = nullptr;
  hb_face_t* face = nullptr;
  hb_font_t* font = nullptr;
  // Control boxes, filled on first use: state 0 unknown, 1 no box, 2 box.
  std::unique_ptr<std::atomic<uint8_t>[]> box_state;
  std::unique_ptr<std::atomic<uint32_t>[]> box_bits;

  ~Impl() {
    if (font) hb_font_destroy(font);
    if (face) hb_face_destroy(face);
    if (blob) hb_blob_destroy(blob);
  }
};

namespace {

void hb_move(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
  static_cast<OutlineSink*>(d)->move_to(x, y);
}
void hb_line(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
  static_cast<OutlineSink*>(d)->line_to(x, y);
}
void hb_quad(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x1, float y1, float x, float y,
             void*) {
  static_cast<OutlineSink*>(d)->quad_to(x1, y1, x, y);
}
void hb_cubic(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x1, float y1, float x2, float y2,
              float x, float y, void*) {
  static_cast<OutlineSink*>(d)->curve_to(x1, y1, x2, y2, x, y);
}
void hb_close(hb_draw_funcs_t*, void* d, hb_draw_state_t*, void*) {
  static_cast<OutlineSink*>(d)->close();
}

hb_draw_funcs_t* draw_funcs() {
  static hb_draw_funcs_t* funcs = [] {
    hb_draw_funcs_t* f = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(f, hb_move, nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(f, hb_line, nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(f, hb_quad, nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(f, hb_cubic, nullptr, nullptr);
    hb_draw_funcs_set_close_path_func(f, hb_close, nullptr, nullptr);
    hb_draw_funcs_make_immutable(f);
    return f;
  }();
  return funcs;
}

class BoxSink final : public OutlineSink {
 public:
  bool any = false;
  GlyphBounds b;
  void point(float x, float y) {
    if (!any) {
      b = {x, y, x, y};
      any = true;
      return;
    }
    b.x_min = std::fmin(b.x_min, x);
    b.y_min = std::fmin(b.y_min, y);
    b.x_max = std::fmax(b.x_max, x);
    b.y_max = std::fmax(b.y_max, y);
  }
  void move_to(float x, float y) override { point(x, y); }
  void line_to(float x, float y) override { point(x, y); }
  void quad_to(float x1, float y1, float x, float y) override {
    point(x1, y1);
    point(x, y);
  }
  void curve_to(float x1, float y1, float x2, float y2, float x, float y) override {
    point(x1, y1);
    point(x2, y2);
    point(x, y);
  }
  void close() override {}
};

}  // namespace

FontFace FontFace::create(std::string_view data, sfnt::TableDirectory directory,
                          uint16_t num_glyphs, uint16_t number_of_hmetrics) {
  auto impl = std::make_shared<Impl>();
  impl->data = data;
  impl->directory = std::move(directory);
  impl->num_glyphs = num_glyphs;
  impl->number_of_hmetrics = number_of_hmetrics;
  impl->hmtx = impl->directory.find(sfnt::make_tag("hmtx"));
  impl->blob = hb_blob_create(data.data(), static_cast<unsigned>(data.size()),
                              HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  impl->face = hb_face_create(impl->blob, 0);
  impl->font = hb_font_create(impl->face);
  const int upem = static_cast<int>(hb_face_get_upem(impl->face));
  hb_font_set_scale(impl->font, upem, upem);
  hb_font_make_immutable(impl->font);
  impl->box_state = std::make_unique<std::atomic<uint8_t>[]>(num_glyphs);
  impl->box_bits = std::make_unique<std::atomic<uint32_t>[]>(std::size_t(num_glyphs) * 4);
  for (std::size_t i = 0; i < num_glyphs; ++i) impl->box_state[i].store(0, std::memory_order_relaxed);
  FontFace f;
  f.impl_ = std::move(impl);
  return f;
}

const sfnt::TableDirectory& FontFace::directory() const { return impl_->directory; }

std::optional<uint16_t> FontFace::nominal_glyph(char32_t ch) const {
  if (!impl_) return std::nullopt;
  hb_codepoint_t g = 0;
  if (!hb_font_get_nominal_glyph(impl_->font, static_cast<hb_codepoint_t>(ch), &g)) return std::nullopt;
  if (g > 0xFFFF) return std::nullopt;
  return static_cast<uint16_t>(g);
}

std::optional<uint16_t> FontFace::advance(uint16_t glyph) const {
  if (!impl_ || !impl_->hmtx || impl_->number_of_hmetrics == 0) return std::nullopt;
  const uint16_t index = glyph < impl_->number_of_hmetrics ? glyph : impl_->number_of_hmetrics - 1;
  return impl_->hmtx->u16(std::size_t(index) * 4);
}

void FontFace::draw(uint16_t glyph, OutlineSink& sink) const {
  if (!impl_ || glyph >= impl_->num_glyphs) return;
  hb_font_get_glyph_shape(impl_->font, glyph, draw_funcs(), &sink);
}

std::optional<GlyphBounds> FontFace::control_box(uint16_t glyph) const {
  if (!impl_ || glyph >= impl_->num_glyphs) return std::nullopt;
  auto& state = impl_->box_state[glyph];
  auto* bits = &impl_->box_bits[std::size_t(glyph) * 4];
  uint8_t s = state.load(std::memory_order_acquire);
  if (s == 0) {
    BoxSink sink;
    draw(glyph, sink);
    if (sink.any) {
      bits[0].store(std::bit_cast<uint32_t>(sink.b.x_min), std::memory_order_relaxed);
      bits[1].store(std::bit_cast<uint32_t>(sink.b.y_min), std::memory_order_relaxed);
      bits[2].store(std::bit_cast<uint32_t>(sink.b.x_max), std::memory_order_relaxed);
      bits[3].store(std::bit_cast<uint32_t>(sink.b.y_max), std::memory_order_relaxed);
      s = 2;
    } else {
      s = 1;
    }
    state.store(s, std::memory_order_release);
  }
  if (s == 1) return std::nullopt;
  GlyphBounds b;
  b.x_min = std::bit_cast<float>(bits[0].load(std::memory_order_relaxed));
  b.y_min = std::bit_cast<float>(bits[1].load(std::memory_order_relaxed));
  b.x_max = std::bit_cast<float>(bits[2].load(std::memory_order_relaxed));
  b.y_max = std::bit_cast<float>(bits[3].load(std::memory_order_relaxed));
  return b;
}

}  // namespace inkleaf::math
