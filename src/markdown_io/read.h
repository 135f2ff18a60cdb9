// Reading a Markdown file whole (up to 32 MiB) or one 2 MiB section at a
// time, with the decoding facts the rest of the program relies on.
#pragma once

#include "markdown_io/io_error.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace inkleaf::markdown_io {

inline constexpr std::uint64_t kWholeFileLimit = 33'554'432;  // read whole up to this length
inline constexpr std::uint64_t kSectionSize = 2'097'152;

struct SectionText {
  std::filesystem::path path;  // canonical path of the file
  std::string text;            // decoded UTF-8, byte-order mark removed
  bool had_bom = false;
  bool crlf = false;
  bool invalid_utf8 = false;
  // Every byte of the file (mark included) when it was read whole as one
  // section and was valid UTF-8; empty otherwise.
  std::string raw_bytes;
  std::uint64_t section = 0;
  std::uint64_t section_count = 1;
};

struct DecodedText {
  std::string text;
  bool had_bom = false;
  bool crlf = false;
  bool invalid_utf8 = false;
};

// Reads section `section` (0 for a new file) of the file at `path`.  Only
// regular files are read; anything else (directory, FIFO, device) is
// refused before it is opened for reading, so the call never blocks on one.
// Blocking; never call it on the UI thread.
Result<SectionText, IoError> read_section(std::filesystem::path path, std::uint64_t section);

// The cut position at or after `offset`: past at most three UTF-8
// continuation bytes, and past the LF of a CR LF pair the cut would split.
std::size_t char_boundary_after(std::string_view bytes, std::size_t offset);

// Strips a leading byte-order mark (first section only), decodes lossily
// (each invalid sequence becomes U+FFFD) and applies the CR LF majority
// rule: at least one CR LF and at least half of all LFs preceded by CR.
DecodedText decode_text(std::string_view bytes, bool first_section);

// Lossy UTF-8 decoding alone; `replaced` tells whether anything was invalid.
std::string decode_utf8_lossy(std::string_view bytes, bool& replaced);

}  // namespace inkleaf::markdown_io
