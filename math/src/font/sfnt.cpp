#include "font/sfnt.h"

#include <algorithm>

namespace inkleaf::math::sfnt {

std::optional<TableDirectory> TableDirectory::parse(Bytes data) {
  auto version = data.u32(0);
  auto num_tables = data.u16(4);
  if (!version || !num_tables) return std::nullopt;
  if (*version != 0x00010000u && *version != make_tag("OTTO") && *version != make_tag("true"))
    return std::nullopt;
  const std::size_t dir_len = 12 + std::size_t(*num_tables) * 16;
  if (!data.has(0, dir_len)) return std::nullopt;
  TableDirectory dir;
  dir.data_ = data;
  dir.version_ = *version;
  dir.records_.reserve(*num_tables);
  bool sorted = true;
  for (std::size_t i = 0; i < *num_tables; ++i) {
    const std::size_t at = 12 + i * 16;
    TableRecord r;
    r.tag = *data.u32(at);
    r.offset = *data.u32(at + 8);
    r.length = *data.u32(at + 12);
    if (!dir.records_.empty() && !(dir.records_.back().tag < r.tag)) sorted = false;
    dir.records_.push_back(r);
  }
  dir.sorted_ = sorted;
  return dir;
}

std::optional<Bytes> TableDirectory::find(uint32_t tag) const {
  const TableRecord* found = nullptr;
  if (sorted_) {
    auto it = std::lower_bound(records_.begin(), records_.end(), tag,
                               [](const TableRecord& r, uint32_t t) { return r.tag < t; });
    if (it != records_.end() && it->tag == tag) found = &*it;
  } else {
    for (const auto& r : records_) {
      if (r.tag == tag) {
        found = &r;
        break;
      }
    }
  }
  if (!found) return std::nullopt;
  return data_.slice(found->offset, found->length);
}

std::optional<HeadTable> read_head(Bytes t) {
  if (t.size() < 54) return std::nullopt;
  HeadTable h;
  h.units_per_em = *t.u16(18);
  return h;
}

std::optional<HheaTable> read_hhea(Bytes t) {
  if (t.size() < 36) return std::nullopt;
  HheaTable h;
  h.ascender = *t.i16(4);
  h.descender = *t.i16(6);
  h.number_of_hmetrics = *t.u16(34);
  return h;
}

std::optional<MaxpTable> read_maxp(Bytes t) {
  auto version = t.u32(0);
  if (!version) return std::nullopt;
  const std::size_t need = *version == 0x00010000u ? 32 : 6;
  if (t.size() < need) return std::nullopt;
  MaxpTable m;
  m.num_glyphs = *t.u16(4);
  return m;
}

std::optional<int16_t> read_os2_sx_height(Bytes t) {
  auto version = t.u16(0);
  if (!version) return std::nullopt;
  std::size_t need = 100;
  if (*version == 0) need = 78;
  else if (*version == 1) need = 86;
  else if (*version <= 4) need = 96;
  if (t.size() < need) return std::nullopt;
  if (*version < 2) return std::nullopt;
  return t.i16(86);
}

}  // namespace inkleaf::math::sfnt
