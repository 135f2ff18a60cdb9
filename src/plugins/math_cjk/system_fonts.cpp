// System fonts through fontconfig (family lookup) and FreeType (outlines).
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <string>

#include "plugins/math_cjk/cjk_fallback.h"

namespace inkleaf::plugins::math_cjk {
namespace {

bool same_family(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

struct Library {
  FT_Library lib = nullptr;
  Library() {
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
  }
  ~Library() {
    if (lib) FT_Done_FreeType(lib);
  }
};

// Collects FT_Outline_Decompose's segments as contours of flagged points.
struct OutlineSink {
  std::vector<Contour> contours;
  static OutlinePoint at(const FT_Vector* v, std::uint8_t flag) {
    return {static_cast<float>(v->x), static_cast<float>(v->y), flag};
  }
  static int move_to(const FT_Vector* to, void* user) {
    auto* s = static_cast<OutlineSink*>(user);
    s->contours.emplace_back();
    s->contours.back().push_back(at(to, 0));
    return 0;
  }
  static int line_to(const FT_Vector* to, void* user) {
    auto* s = static_cast<OutlineSink*>(user);
    if (s->contours.empty()) return 1;
    s->contours.back().push_back(at(to, 0));
    return 0;
  }
  static int conic_to(const FT_Vector* c, const FT_Vector* to, void* user) {
    auto* s = static_cast<OutlineSink*>(user);
    if (s->contours.empty()) return 1;
    s->contours.back().push_back(at(c, 1));
    s->contours.back().push_back(at(to, 0));
    return 0;
  }
  static int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* s = static_cast<OutlineSink*>(user);
    if (s->contours.empty()) return 1;
    s->contours.back().push_back(at(c1, 1));
    s->contours.back().push_back(at(c2, 1));
    s->contours.back().push_back(at(to, 0));
    return 0;
  }
};

class FreeTypeFont final : public SystemFont {
 public:
  FreeTypeFont(std::shared_ptr<Library> lib, FT_Face face) : lib_(std::move(lib)), face_(face) {}
  ~FreeTypeFont() override { FT_Done_Face(face_); }

  std::optional<GlyphPath> glyph_path(char32_t c) override {
    FT_UInt gid = FT_Get_Char_Index(face_, static_cast<FT_ULong>(c));
    if (gid == 0) return std::nullopt;
    if (FT_Load_Glyph(face_, gid, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0)
      return std::nullopt;
    FT_GlyphSlot slot = face_->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return std::nullopt;
    const FT_Glyph_Metrics& m = slot->metrics;
    OutlineSink sink;
    FT_Outline_Funcs funcs{};
    funcs.move_to = &OutlineSink::move_to;
    funcs.line_to = &OutlineSink::line_to;
    funcs.conic_to = &OutlineSink::conic_to;
    funcs.cubic_to = &OutlineSink::cubic_to;
    if (FT_Outline_Decompose(&slot->outline, &funcs, &sink) != 0) return std::nullopt;
    std::string path;
    write_glyph_path(sink.contours, path);
    if (path.empty()) return std::nullopt;
    if (face_->units_per_EM == 0) return std::nullopt;
    const double x_min = static_cast<double>(m.horiBearingX);
    const double y_max = static_cast<double>(m.horiBearingY);
    return math::make_glyph_path(std::move(path), static_cast<double>(m.horiAdvance), x_min,
                                 y_max - static_cast<double>(m.height), x_min + static_cast<double>(m.width),
                                 y_max, face_->units_per_EM);
  }

 private:
  std::shared_ptr<Library> lib_;
  FT_Face face_;
};

class FontconfigSource final : public FontSource {
 public:
  FontconfigSource() : lib_(std::make_shared<Library>()) {}

  std::unique_ptr<SystemFont> match(std::string_view family) override {
    if (!lib_->lib) return nullptr;
    const std::string name(family);
    FcPattern* pat = FcPatternCreate();
    if (!pat) return nullptr;
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_WIDTH, FC_WIDTH_NORMAL);
    FcPatternAddInteger(pat, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, pat, &res);
    FcPatternDestroy(pat);
    if (!found) return nullptr;
    bool exact = false;
    FcChar8* fam = nullptr;
    for (int i = 0; FcPatternGetString(found, FC_FAMILY, i, &fam) == FcResultMatch; ++i)
      if (same_family(reinterpret_cast<const char*>(fam), family)) exact = true;
    FcChar8* file = nullptr;
    int index = 0;
    std::unique_ptr<SystemFont> out;
    if (exact && FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) {
      if (FcPatternGetInteger(found, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
      FT_Face face = nullptr;
      if (FT_New_Face(lib_->lib, reinterpret_cast<const char*>(file), index, &face) == 0) {
        if (FT_IS_SCALABLE(face)) out = std::make_unique<FreeTypeFont>(lib_, face);
        else FT_Done_Face(face);
      }
    }
    FcPatternDestroy(found);
    return out;
  }

 private:
  std::shared_ptr<Library> lib_;
};

}  // namespace

std::unique_ptr<FontSource> system_font_source() { return std::make_unique<FontconfigSource>(); }

}  // namespace inkleaf::plugins::math_cjk
