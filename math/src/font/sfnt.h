// Bounds-checked reading of OpenType (sfnt) font data: big-endian fields,
// the table directory and the few header tables the math engine needs.
// Every read answers with nothing instead of reading past the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace inkleaf::math::sfnt {

constexpr uint32_t make_tag(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
         (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

// A read-only view of bytes with checked big-endian reads.
class Bytes {
 public:
  Bytes() = default;
  Bytes(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  explicit Bytes(std::string_view s)
      : data_(reinterpret_cast<const uint8_t*>(s.data())), size_(s.size()) {}

  std::size_t size() const { return size_; }
  const uint8_t* data() const { return data_; }
  bool has(std::size_t off, std::size_t len) const {
    return off <= size_ && len <= size_ - off;
  }
  std::optional<uint8_t> u8(std::size_t off) const {
    if (!has(off, 1)) return std::nullopt;
    return data_[off];
  }
  std::optional<uint16_t> u16(std::size_t off) const {
    if (!has(off, 2)) return std::nullopt;
    return uint16_t((uint16_t(data_[off]) << 8) | data_[off + 1]);
  }
  std::optional<int16_t> i16(std::size_t off) const {
    auto v = u16(off);
    if (!v) return std::nullopt;
    return int16_t(*v);
  }
  std::optional<uint32_t> u32(std::size_t off) const {
    if (!has(off, 4)) return std::nullopt;
    return (uint32_t(data_[off]) << 24) | (uint32_t(data_[off + 1]) << 16) |
           (uint32_t(data_[off + 2]) << 8) | uint32_t(data_[off + 3]);
  }
  // The bytes from off to the end (empty when off is past the end).
  Bytes from(std::size_t off) const {
    if (off >= size_) return Bytes(data_ + size_, 0);
    return Bytes(data_ + off, size_ - off);
  }
  // Exactly len bytes at off, or nothing.
  std::optional<Bytes> slice(std::size_t off, std::size_t len) const {
    if (!has(off, len)) return std::nullopt;
    return Bytes(data_ + off, len);
  }

 private:
  const uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

struct TableRecord {
  uint32_t tag = 0;
  uint32_t offset = 0;
  uint32_t length = 0;
};

// The sfnt table directory. Only plain fonts are accepted (version
// 0x00010000, 'OTTO' or 'true'); collections and anything else are refused.
class TableDirectory {
 public:
  static std::optional<TableDirectory> parse(Bytes data);

  // The table's bytes; nothing when it is absent or runs past the data.
  std::optional<Bytes> find(uint32_t tag) const;
  uint32_t sfnt_version() const { return version_; }
  const std::vector<TableRecord>& records() const { return records_; }

 private:
  Bytes data_;
  uint32_t version_ = 0;
  std::vector<TableRecord> records_;
  bool sorted_ = false;
};

struct HeadTable {
  uint16_t units_per_em = 0;
};
struct HheaTable {
  int16_t ascender = 0;
  int16_t descender = 0;
  uint16_t number_of_hmetrics = 0;
};
struct MaxpTable {
  uint16_t num_glyphs = 0;
};

// head: at least 54 bytes; unitsPerEm at 18.
std::optional<HeadTable> read_head(Bytes table);
// hhea: at least 36 bytes.
std::optional<HheaTable> read_hhea(Bytes table);
// maxp: long enough for its version (6 bytes for 0.5, 32 for 1.0).
std::optional<MaxpTable> read_maxp(Bytes table);
// OS/2 sxHeight, when the table covers its version and the version is >= 2.
std::optional<int16_t> read_os2_sx_height(Bytes table);

}  // namespace inkleaf::math::sfnt
