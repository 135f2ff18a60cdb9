#include "document/chunks.h"

#include <gtest/gtest.h>

#include <string>

using namespace inkleaf::document;

namespace {

std::string lines_of(std::size_t total, const std::string& line = "word word word word\n") {
  std::string s;
  while (s.size() + line.size() <= total) s += line;
  s.append(total - s.size(), 'x');
  return s;
}

}  // namespace

TEST(FrontMatter, Cases) {
  std::string many_keys = "---\nk: v\n";
  for (int i = 0; i < 97; ++i) many_keys += "line\n";  // 98 lines in between
  struct Case {
    std::string text;
    std::size_t end;
  } cases[] = {
      {"---\ntitle: x\n---\nbody", 17},
      {"---   \ntitle: x\n...\n", 20},
      {" ---\ntitle: x\n---\n", 0},       // leading space
      {"---\nplain word\n---\n", 0},      // no key line
      {"---\n# comment\n\n---\n", 0},     // comments only
      {"---\n# c\n\nk: v\n---", 17},      // comment and blank before the key; closed by the last line
      {"---\n:v\n---\n", 0},              // blank key
      {"---\nk: v\n", 0},                 // never closed
      {"---", 0},                         // no line end at all
      {many_keys + "---\n", many_keys.size() + 4},   // closed on the 99th line
      {many_keys + "x\n---\n", 0},                   // on the 100th
  };
  for (const Case& c : cases) EXPECT_EQ(front_matter_end(c.text), c.end) << c.text;
}

TEST(SplitChunks, SingleChunkLimit) {
  std::string exact = lines_of(kSingleChunkLimit);
  auto one = split_chunks(exact, true);
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ((*one)[0], (Chunk{"", 0, kSingleChunkLimit}));

  auto cut = split_chunks(lines_of(kSingleChunkLimit + 1), true);
  EXPECT_GT(cut->size(), 1u);

  std::string with_lf = lines_of(kSingleChunkLimit) + "\n";
  auto trimmed = split_chunks(with_lf, true);
  ASSERT_EQ(trimmed->size(), 1u);
  EXPECT_EQ((*trimmed)[0].end, kSingleChunkLimit);

  // A short text keeps its leading blank lines and trailing line ends.
  auto small = split_chunks("\n\nx\n\n", true);
  EXPECT_EQ((*small)[0], (Chunk{"", 0, 5}));
  auto empty = split_chunks("", true);
  EXPECT_EQ(empty->size(), 1u);
}

TEST(SplitChunks, FrontMatterOnlyInFirstSection) {
  std::string fm = "---\ntitle: x\n---\n";
  std::string text = fm + "body\n";
  EXPECT_EQ((*split_chunks(text, true))[0].start, fm.size());
  EXPECT_EQ((*split_chunks(text, false))[0].start, 0u);
}

// Chunks of a long mixed text: in order, within their windows, at line
// ends, and the text between them is only line ends.
TEST(SplitChunks, ChunksCutAtLineEndsWithinTheWindow) {
  std::string text;
  for (int i = 0; text.size() < 300'000; ++i) {
    text += "# Heading " + std::to_string(i) + "\n\nSome prose with 中文 text.\n";
    if (i % 7 == 0) text += "\n\n\n";
  }
  auto chunks = split_chunks(text, true);
  ASSERT_GT(chunks->size(), 70u);
  std::size_t prev_end = 0;
  for (const Chunk& c : *chunks) {
    EXPECT_TRUE(c.prefix.empty());
    ASSERT_LE(prev_end, c.start);
    for (std::size_t i = prev_end; i < c.start; ++i) ASSERT_TRUE(text[i] == '\n' || text[i] == '\r');
    EXPECT_LE(c.end - c.start, kChunkWindow);
    if (&c != &chunks->back()) {
      EXPECT_EQ(text[c.end - 1], '\n');
    }
    prev_end = c.end;
  }
  EXPECT_EQ(chunks->back().end, text.size() - 1);  // the final line end belongs to none
}

TEST(SplitChunks, LongLineIsCutAtWindowEnds) {
  std::string line(10'000, 'a');
  line.replace(4'000, 3, "\xE4\xB8\xAD");  // a character across the first window end
  std::string text = lines_of(100'000) + "\n" + line + "\n" + lines_of(5'000);
  auto chunks = split_chunks(text, true);
  std::size_t line_start = text.find(line);
  int pieces = 0;
  for (const Chunk& c : *chunks) {
    if (c.end <= line_start || c.start >= line_start + line.size()) continue;
    ++pieces;
    EXPECT_LE(c.end - c.start, kChunkWindow);
    // On character boundaries.
    EXPECT_NE(static_cast<unsigned char>(text[c.start]) & 0xC0, 0x80);
    EXPECT_NE(static_cast<unsigned char>(text[c.end]) & 0xC0, 0x80);
  }
  EXPECT_GE(pieces, 3);
}

TEST(SplitChunks, FencedBlockAcrossChunksGetsPrefixes) {
  struct Case {
    std::string open, close, prefix;
  } cases[] = {
      {"```rust", "```", "```\n"},
      {"`````", "`````", "`````\n"},
      {"~~~ info", "~~~~", "~~~\n"},
      {"$$", "$$", "$$\n"},
  };
  for (const Case& c : cases) {
    std::string body;
    while (body.size() < 20'000) body += "code line with words\n";
    std::string text = lines_of(100'000) + "\n\n" + c.open + "\n" + body + c.close + "\nafter\n" + lines_of(3'000);
    auto chunks = split_chunks(text, true);
    std::size_t fence_at = text.find("\n" + c.open + "\n") + 1;
    std::size_t close_end = text.find("\n" + c.close + "\nafter") + 2 + c.close.size();
    int with_prefix = 0;
    for (const Chunk& ch : *chunks) {
      if (ch.start == fence_at) {
        EXPECT_EQ(ch.prefix, "") << c.open;  // the block starts a chunk
      }
      if (ch.start > fence_at && ch.start < close_end) {
        EXPECT_EQ(ch.prefix, c.prefix) << c.open;
        EXPECT_LE(ch.prefix.size() + ch.end - ch.start, kChunkWindow);
        ++with_prefix;
      }
      if (ch.start >= close_end) {
        EXPECT_EQ(ch.prefix, "") << c.open;
      }
    }
    EXPECT_GE(with_prefix, 4) << c.open;
  }
}

TEST(SplitChunks, WhatIsNoFenceOpening) {
  std::string body;
  while (body.size() < 20'000) body += "text line\n\n";
  for (std::string opener : {"    ```", "$$ text", "``` a`b"}) {
    std::string text = lines_of(100'000) + "\n" + opener + "\n" + body;
    auto chunks = split_chunks(text, true);
    for (const Chunk& ch : *chunks) EXPECT_EQ(ch.prefix, "") << opener;
  }
  // Still fence lines for the cut before a fence line 1,025 bytes into a chunk.
  std::string text = lines_of(100'000) + "\n" + lines_of(1'500) + "\n$$ text\nmore\n" + lines_of(500);
  auto chunks = split_chunks(text, true);
  std::size_t at = text.find("$$ text");
  bool starts_chunk = false;
  for (const Chunk& ch : *chunks) starts_chunk |= ch.start == at;
  EXPECT_TRUE(starts_chunk);
}

TEST(SplitChunks, BuildPrefix) {
  EXPECT_EQ(build_prefix(std::nullopt), "");
  EXPECT_EQ(build_prefix(Fence{'~', 4}), "~~~~\n");
  EXPECT_EQ(build_prefix(Fence{'`', 500}), std::string(128, '`') + "\n");
}
