#include "font/ssty.h"

#include <algorithm>
#include <array>
#include <memory>

namespace inkleaf::math {
namespace {

using sfnt::Bytes;

// A damaged table could describe billions of covered glyphs; the walk over
// coverage tables stops after this many glyphs in all.
constexpr std::size_t kCoverageBudget = std::size_t(1) << 22;

struct Collector {
  std::vector<SstyAlternates> entries;
  std::unique_ptr<std::array<bool, 65536>> seen = std::make_unique<std::array<bool, 65536>>();
  std::size_t budget = kCoverageBudget;

  void add(uint16_t glyph, Bytes subtable, uint16_t set_count, uint32_t cov_index) {
    if (cov_index >= set_count) return;
    auto set_off = subtable.u16(6 + std::size_t(cov_index) * 2);
    if (!set_off || *set_off == 0) return;
    Bytes set = subtable.from(*set_off);
    if (*set_off >= subtable.size()) return;
    auto count = set.u16(0);
    if (!count || *count == 0) return;
    auto first = set.u16(2);
    if (!first) return;
    if ((*seen)[glyph]) return;
    (*seen)[glyph] = true;
    SstyAlternates e;
    e.glyph = glyph;
    e.alternates[0] = *first;
    if (*count >= 2) {
      if (auto second = set.u16(4)) e.alternates[1] = *second;
    }
    entries.push_back(e);
  }

  // An AlternateSubstFormat1 subtable.
  void alternate_subtable(Bytes st) {
    auto format = st.u16(0);
    auto cov_off = st.u16(2);
    auto set_count = st.u16(4);
    if (!format || *format != 1 || !cov_off || !set_count || *cov_off == 0) return;
    if (*cov_off >= st.size()) return;
    Bytes cov = st.from(*cov_off);
    auto cov_format = cov.u16(0);
    auto n = cov.u16(2);
    if (!cov_format || !n) return;
    if (*cov_format == 1) {
      for (uint32_t i = 0; i < *n; ++i) {
        if (budget == 0) return;
        --budget;
        auto g = cov.u16(4 + std::size_t(i) * 2);
        if (!g) return;
        add(*g, st, *set_count, i);
      }
    } else if (*cov_format == 2) {
      for (uint32_t r = 0; r < *n; ++r) {
        const std::size_t at = 4 + std::size_t(r) * 6;
        auto start = cov.u16(at);
        auto end = cov.u16(at + 2);
        auto start_index = cov.u16(at + 4);
        if (!start || !end || !start_index) return;
        for (uint32_t g = *start; g <= *end; ++g) {
          if (budget == 0) return;
          --budget;
          const uint32_t index = uint32_t(*start_index) + (g - *start);
          if (index >= *set_count) break;  // indices only grow along a range
          add(uint16_t(g), st, *set_count, index);
        }
      }
    }
  }
};

}  // namespace

std::vector<SstyAlternates> read_ssty_alternates(Bytes gsub) {
  Collector c;
  auto feature_list_off = gsub.u16(6);
  auto lookup_list_off = gsub.u16(8);
  if (!gsub.u16(0) || !feature_list_off || !lookup_list_off) return {};
  if (*feature_list_off >= gsub.size() || *lookup_list_off >= gsub.size()) return {};
  Bytes features = gsub.from(*feature_list_off);
  Bytes lookups = gsub.from(*lookup_list_off);
  auto feature_count = features.u16(0);
  auto lookup_count = lookups.u16(0);
  if (!feature_count || !lookup_count) return {};

  for (uint32_t f = 0; f < *feature_count; ++f) {
    const std::size_t rec = 2 + std::size_t(f) * 6;
    auto tag = features.u32(rec);
    auto off = features.u16(rec + 4);
    if (!tag || !off) break;
    if (*tag != sfnt::make_tag("ssty")) continue;
    if (*off == 0 || *off >= features.size()) continue;
    Bytes feature = features.from(*off);
    auto index_count = feature.u16(2);
    if (!index_count) continue;
    for (uint32_t k = 0; k < *index_count; ++k) {
      auto li = feature.u16(4 + std::size_t(k) * 2);
      if (!li) break;
      if (*li >= *lookup_count) continue;
      auto lookup_off = lookups.u16(2 + std::size_t(*li) * 2);
      if (!lookup_off || *lookup_off == 0 || *lookup_off >= lookups.size()) continue;
      Bytes lookup = lookups.from(*lookup_off);
      auto type = lookup.u16(0);
      auto sub_count = lookup.u16(4);
      if (!type || !sub_count) continue;
      if (*type != 3 && *type != 7) continue;
      for (uint32_t s = 0; s < *sub_count; ++s) {
        auto sub_off = lookup.u16(6 + std::size_t(s) * 2);
        if (!sub_off) break;
        if (*sub_off == 0 || *sub_off >= lookup.size()) continue;
        Bytes sub = lookup.from(*sub_off);
        if (*type == 7) {
          auto ext_format = sub.u16(0);
          auto ext_type = sub.u16(2);
          auto ext_off = sub.u32(4);
          if (!ext_format || *ext_format != 1 || !ext_type || *ext_type != 3 || !ext_off) continue;
          if (*ext_off == 0 || *ext_off >= sub.size()) continue;
          sub = sub.from(*ext_off);
        }
        c.alternate_subtable(sub);
      }
    }
  }
  std::sort(c.entries.begin(), c.entries.end(),
            [](const SstyAlternates& a, const SstyAlternates& b) { return a.glyph < b.glyph; });
  return std::move(c.entries);
}

const SstyAlternates* find_ssty(const std::vector<SstyAlternates>& v, uint16_t glyph) {
  auto it = std::lower_bound(v.begin(), v.end(), glyph,
                             [](const SstyAlternates& e, uint16_t g) { return e.glyph < g; });
  if (it == v.end() || it->glyph != glyph) return nullptr;
  return &*it;
}

}  // namespace inkleaf::math
