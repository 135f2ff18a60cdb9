// A tiny sfnt writer for tests: tables in, font bytes out.
#pragma once

#include <cstdint>
#include <map>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace inkleaf::math::testing {

// Writes the high byte first, as sfnt data is big-endian, and grows the string with zeros when the
// position lies past its end. Bytes already there are overwritten, not shifted.
inline void put16(std::string& s, std::size_t at, uint16_t v) {
  if (s.size() < at + 2) s.resize(at + 2, '\0');
  s[at] = char(v >> 8);
  s[at + 1] = char(v & 0xFF);
}
inline void put32(std::string& s, std::size_t at, uint32_t v) {
  put16(s, at, uint16_t(v >> 16));
  put16(s, at + 2, uint16_t(v & 0xFFFF));
}
inline void app16(std::string& s, uint16_t v) { put16(s, s.size(), v); }
inline void app32(std::string& s, uint32_t v) { put32(s, s.size(), v); }

// Font bytes that stay alive until the test program ends: a loaded font
// keeps referring to the data it was loaded from.
inline std::string_view keep(std::string bytes) {
  // A deque does not move its elements on push_back, so views handed out earlier stay valid. In a
  // vector, short strings would change address when it grows.
  static std::deque<std::string> store;
  store.push_back(std::move(bytes));
  return store.back();
}

struct SfntBuilder {
  uint32_t version = 0x4F54544F;  // 'OTTO'
  std::vector<std::pair<std::string, std::string>> tables;  // in directory order

  // Replacing a table keeps its place in the directory; a new tag goes to the end.
  SfntBuilder& set(const std::string& tag, std::string body) {
    for (auto& t : tables) {
      if (t.first == tag) {
        t.second = std::move(body);
        return *this;
      }
    }
    tables.emplace_back(tag, std::move(body));
    return *this;
  }
  SfntBuilder& remove(const std::string& tag) {
    for (auto it = tables.begin(); it != tables.end(); ++it) {
      if (it->first == tag) {
        // The loop has to stop here, because erase invalidates the iterator.
        tables.erase(it);
        break;
      }
    }
    return *this;
  }
  std::string build() const {
    std::string out;
    app32(out, version);
    app16(out, uint16_t(tables.size()));
    app16(out, 0);
    app16(out, 0);
    app16(out, 0);
    // Bodies start after the 12-byte header and one 16-byte record per table: at 76 for four
    // tables. Tags must have four characters, or the records would be shorter than this assumes.
    std::size_t offset = 12 + 16 * tables.size();
    std::string bodies;
    for (const auto& [tag, body] : tables) {
      out += tag.substr(0, 4);
      // The checksum is left at zero.
      app32(out, 0);
      app32(out, uint32_t(offset + bodies.size()));
      // The length excludes the padding. A 54-byte head is recorded as 54, but the next table
      // starts 56 bytes later.
      app32(out, uint32_t(body.size()));
      bodies += body;
      while (bodies.size() % 4) bodies += '\0';
    }
    return out + bodies;
  }
};

inline std::string head_table(uint16_t upem) {
  std::string s(54, '\0');
  put32(s, 0, 0x00010000);
  put16(s, 18, upem);
  return s;
}
inline std::string hhea_table(int16_t asc, int16_t desc, uint16_t hmetrics) {
  std::string s(36, '\0');
  put32(s, 0, 0x00010000);
  put16(s, 4, uint16_t(asc));
  // The cast keeps the two's complement bits: -200 is stored as 0xFF38.
  put16(s, 6, uint16_t(desc));
  put16(s, 34, hmetrics);
  return s;
}
inline std::string maxp_table(uint16_t glyphs) {
  std::string s(6, '\0');
  put32(s, 0, 0x00005000);
  put16(s, 4, glyphs);
  return s;
}
inline std::string os2_table(uint16_t version, std::size_t length, int16_t sx_height) {
  std::string s(length, '\0');
  put16(s, 0, version);
  // Skipped for short tables, since put16 would otherwise grow the string beyond the requested
  // length.
  if (length >= 88) put16(s, 86, uint16_t(sx_height));
  return s;
}
// hmtx with the given advances (one long metric each).
inline std::string hmtx_table(const std::vector<uint16_t>& advances) {
  std::string s;
  for (uint16_t a : advances) {
    app16(s, a);
    app16(s, 0);
  }
  return s;
}

// A minimal font that loads: head, hhea, maxp, hmtx.
inline SfntBuilder minimal_font(uint16_t glyphs = 4) {
  SfntBuilder b;
  b.set("head", head_table(1000));
  // The metric count here, the entries in hmtx and the glyph count in maxp must agree, so all
  // three come from glyphs.
  b.set("hhea", hhea_table(800, -200, glyphs));
  b.set("hmtx", hmtx_table(std::vector<uint16_t>(glyphs, 500)));
  b.set("maxp", maxp_table(glyphs));
  return b;
}

}  // namespace inkleaf::math::testing
