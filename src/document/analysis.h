// Document analysis: the outline (headings with their positions) and the
// statistics (word units, headings, reading minutes) of a chunked text.
#pragma once

#include "document/chunks.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace inkleaf::document {

inline constexpr std::size_t kParallelChunkMinimum = 256;
inline constexpr unsigned kMaxWorkers = 6;
inline constexpr std::uint64_t kUnitsPerMinute = 300;

struct OutlineEntry {
  std::string text;
  std::uint64_t start = 0;  // byte offsets in the document text
  std::uint64_t end = 0;
  std::uint8_t level = 1;

  bool operator==(const OutlineEntry&) const = default;
};

struct ScanResult {
  std::vector<OutlineEntry> outline;
  std::uint64_t units = 0;

  bool operator==(const ScanResult&) const = default;
};

struct DocumentStats {
  std::vector<OutlineEntry> outline;
  std::uint64_t units = 0;
  std::uint64_t headings = 0;
  std::uint64_t minutes = 0;

  bool operator==(const DocumentStats&) const = default;
};

// Set when the analysed document is replaced; the analysis only reads it.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// Word units: one per CJK ideograph, kana or Hangul syllable, one per run
// of other letters or digits.
std::uint64_t count_units(std::string_view text);

// The quick line scan of one chunk without a prefix: succeeds (appending
// its headings, offsets shifted by `offset`) only when every line is empty,
// starts with a letter, or is a simple "#" heading; otherwise `outline` is
// left as it was and the result is false.
bool quick_outline(std::string_view chunk, std::uint64_t offset, std::vector<OutlineEntry>& outline);

std::optional<ScanResult> scan_chunks(std::string_view text, std::span<const Chunk> chunks,
                                      const std::atomic<bool>& cancel);
ScanResult scan_chunks_uncancelled(std::string_view text, std::span<const Chunk> chunks);

// How the chunks are shared among workers: workers == 0 means one scan on
// the calling thread.
struct ParallelPlan {
  unsigned workers = 0;
  std::size_t run_length = 0;
};
ParallelPlan plan_parallel(std::size_t chunk_count, unsigned hardware_threads);

// Scans the runs of `plan` on scoped worker threads and joins them all.
std::optional<ScanResult> scan_chunks_parallel(std::string_view text, std::span<const Chunk> chunks,
                                               const ParallelPlan& plan, const std::atomic<bool>* cancel);

// Blocking.  Nothing when the flag was seen set.
std::optional<DocumentStats> analyse_document(std::string_view text, const std::vector<Chunk>& chunks,
                                              const CancelFlag& cancel);
DocumentStats analyse_document_uncancelled(std::string_view text, const std::vector<Chunk>& chunks);

}  // namespace inkleaf::document
