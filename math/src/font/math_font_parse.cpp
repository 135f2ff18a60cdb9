#include "font/math_font.h"

namespace inkleaf::math {

std::optional<MathTable> math_table_read(sfnt::Bytes t) {
  auto major = t.u16(0);
  if (!major || *major != 1) return std::nullopt;
  MathTable m;
  auto offset = [&](std::size_t at, std::size_t need) -> std::optional<uint16_t> {
    if (t.size() < need) return std::nullopt;
    auto v = t.u16(at);
    if (!v || *v == 0) return std::nullopt;
    return v;
  };
  m.constants_offset = offset(4, 6);
  m.glyph_info_offset = offset(6, 8);
  m.variants_offset = offset(8, 10);
  m.data.assign(t.data(), t.data() + t.size());
  return m;
}

std::optional<MathFont> math_font_parse(std::string_view data) {
  using sfnt::make_tag;
  const sfnt::Bytes bytes(data);
  auto dir = sfnt::TableDirectory::parse(bytes);
  if (!dir) return std::nullopt;

  auto head_t = dir->find(make_tag("head"));
  if (!head_t) return std::nullopt;
  auto head = sfnt::read_head(*head_t);
  if (!head || head->units_per_em == 0) return std::nullopt;

  auto hhea_t = dir->find(make_tag("hhea"));
  if (!hhea_t) return std::nullopt;
  auto hhea = sfnt::read_hhea(*hhea_t);
  if (!hhea) return std::nullopt;

  MathFont f;
  if (auto os2 = dir->find(make_tag("OS/2"))) f.sx_height = sfnt::read_os2_sx_height(*os2);

  auto maxp_t = dir->find(make_tag("maxp"));
  if (!maxp_t) return std::nullopt;
  auto maxp = sfnt::read_maxp(*maxp_t);
  if (!maxp) return std::nullopt;

  if (auto math = dir->find(make_tag("MATH"))) f.math_table = math_table_read(*math);
  if (auto gsub = dir->find(make_tag("GSUB"))) f.ssty_alternates = read_ssty_alternates(*gsub);

  f.units_per_em = head->units_per_em;
  f.ascender = hhea->ascender;
  f.descender = hhea->descender;
  f.num_glyphs = maxp->num_glyphs;
  f.font_data = data;
  f.face = FontFace::create(data, std::move(*dir), maxp->num_glyphs, hhea->number_of_hmetrics);
  return f;
}

}  // namespace inkleaf::math
