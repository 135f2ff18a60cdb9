// Cutting a document text into render chunks: pieces of about 4 KB that end
// at line ends and parse on their own as Markdown (a fenced block cut in
// two continues in the next chunk behind a synthetic opening fence).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace inkleaf::document {

inline constexpr std::size_t kSingleChunkLimit = 98'304;  // a body this long or shorter is one chunk
inline constexpr std::size_t kChunkWindow = 4'096;
inline constexpr std::size_t kFenceCutMinimum = 1'025;
inline constexpr std::size_t kBlankCutMinimum = 2'450;
inline constexpr std::size_t kMaxPrefixRun = 128;
inline constexpr int kFrontMatterMaxLines = 99;

struct Chunk {
  std::string prefix;  // "" or a fence line ("```\n") to put before the chunk's text
  std::uint64_t start = 0;
  std::uint64_t end = 0;

  bool operator==(const Chunk&) const = default;
};

// Built once, shared, never changed.
using ChunkList = std::shared_ptr<const std::vector<Chunk>>;

struct Fence {
  char ch = '`';            // '`', '~' or '$'
  std::size_t run = 3;      // length of the opening run
};

// Offset just past a leading front-matter block ("---", key lines, "---" or
// "..."), or 0 when the text does not begin with one.
std::size_t front_matter_end(std::string_view text);

// The chunks of a text; never empty.  `first_section` is true for a whole
// file or section 0 of one (only then is front matter looked for).
ChunkList split_chunks(std::string_view text, bool first_section);

// The synthetic opening line for a chunk that starts inside `open`.
std::string build_prefix(std::optional<Fence> open);

}  // namespace inkleaf::document
