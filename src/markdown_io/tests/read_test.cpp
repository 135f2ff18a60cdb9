#include "markdown_io/read.h"
#include "temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace inkleaf::markdown_io;
using inkleaf::testing::TempDir;

TEST(Decode, ByteOrderMarkAndLossyUtf8) {
  struct Case {
    std::string bytes;
    bool first;
    std::string text;
    bool bom, invalid;
  } cases[] = {
      {"", true, "", false, false},
      {"\xEF\xBB\xBF", true, "", true, false},
      {"\xEF\xBB", true, "\xEF\xBF\xBD", false, true},  // incomplete sequence: one replacement
      {"\xEF\xBB\xBFx", false, "\xEF\xBB\xBFx", false, false},  // later section: U+FEFF stays
      {"a\xFF" "b", true, "a\xEF\xBF\xBD" "b", false, true},
      {"\xE0\x80x", true, "\xEF\xBF\xBD\xEF\xBF\xBDx", false, true},  // each bad byte
      {"\xED\xA0\x80", true, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", false, true},  // surrogate
      {"\xF0\x9F\x98\x80 \xE4\xB8\xAD", true, "\xF0\x9F\x98\x80 \xE4\xB8\xAD", false, false},
  };
  for (const Case& c : cases) {
    DecodedText d = decode_text(c.bytes, c.first);
    EXPECT_EQ(d.text, c.text) << c.bytes;
    EXPECT_EQ(d.had_bom, c.bom) << c.bytes;
    EXPECT_EQ(d.invalid_utf8, c.invalid) << c.bytes;
  }
}

TEST(Decode, CrLfMajorityRule) {
  struct Case {
    const char* text;
    bool crlf;
  } cases[] = {
      {"a\r\nb\nc", true},       // 1 pair, 2 LF
      {"a\r\nb\nc\nd", false},   // 1 pair, 3 LF
      {"no line end", false},
      {"a\rb\rc", false},        // lone CRs count for nothing
      {"a\r\nb\r\n", true},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_text(c.text, true).crlf, c.crlf) << c.text;
}

TEST(Decode, CharBoundaryAfter) {
  std::string s = "a\xE4\xB8\xAD" "b\r\nc";  // a, 中, b, CR LF, c
  EXPECT_EQ(char_boundary_after(s, 0), 0u);
  EXPECT_EQ(char_boundary_after(s, 2), 4u);  // inside 中: to its end
  EXPECT_EQ(char_boundary_after(s, 3), 4u);
  EXPECT_EQ(char_boundary_after(s, 6), 7u);  // between CR and LF: past the LF
  EXPECT_EQ(char_boundary_after(s, 99), s.size());
  EXPECT_EQ(char_boundary_after("\x80\x80", 0), 2u);
}

TEST(ReadSection, SmallFileIsReadWholeWithRawBytes) {
  TempDir dir;
  std::string bytes = "\xEF\xBB\xBF# T\r\n\r\nx\r\n";
  auto r = read_section(dir.file("a.md", bytes), 0);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->text, "# T\r\n\r\nx\r\n");
  EXPECT_TRUE(r->had_bom);
  EXPECT_TRUE(r->crlf);
  EXPECT_FALSE(r->invalid_utf8);
  EXPECT_EQ(r->raw_bytes, bytes);
  EXPECT_EQ(r->section_count, 1u);
  EXPECT_EQ(r->path, std::filesystem::canonical(dir.path() / "a.md"));
}

TEST(ReadSection, EmptyAndInvalidFiles) {
  TempDir dir;
  auto empty = read_section(dir.file("e.md", ""), 0);
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->text, "");
  EXPECT_FALSE(empty->had_bom || empty->crlf || empty->invalid_utf8);
  EXPECT_TRUE(empty->raw_bytes.empty());

  auto bad = read_section(dir.file("b.md", "x\xFFy"), 0);
  ASSERT_TRUE(bad.ok());
  EXPECT_TRUE(bad->invalid_utf8);
  EXPECT_TRUE(bad->raw_bytes.empty());
}

TEST(ReadSection, PathsAreCanonical) {
  TempDir dir;
  dir.file("real.md", "x");
  std::filesystem::create_symlink(dir.path() / "real.md", dir.path() / "link.md");
  auto a = read_section(dir.path() / "link.md", 0);
  auto b = read_section(dir.path() / "." / "real.md", 0);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->path, b->path);
}

TEST(ReadSection, FileAtTheLimitIsOneSection) {
  TempDir dir;
  std::filesystem::path p = dir.path() / "big.md";
  std::ofstream(p).close();
  std::filesystem::resize_file(p, kWholeFileLimit);  // zeros: valid text
  auto r = read_section(p, 0);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->section_count, 1u);
  EXPECT_EQ(r->text.size(), kWholeFileLimit);
  EXPECT_EQ(r->raw_bytes.size(), kWholeFileLimit);
}

// One byte over the limit: 17 sections; put a 3-byte character and a CR LF
// across nominal boundaries and check that the sections join up exactly.
TEST(ReadSection, SectionsJoinWithoutSplittingCharactersOrCrLf) {
  TempDir dir;
  std::string bytes(kWholeFileLimit + 1, 'a');
  bytes.replace(0, 3, "\xEF\xBB\xBF");
  bytes.replace(kSectionSize - 1, 3, "\xE4\xB8\xAD");      // 中 across boundary 1
  bytes.replace(2 * kSectionSize - 1, 2, "\r\n");           // CR LF across boundary 2
  bytes.replace(3 * kSectionSize - 3, 4, "\xF0\x9F\x98\x80");  // emoji ending after boundary 3
  bytes.replace(4 * kSectionSize, 3, "\xEF\xBB\xBF");      // a mark at a section start is text
  std::filesystem::path p = dir.file("huge.md", bytes);

  std::string joined;
  for (std::uint64_t s = 0; s < 17; ++s) {
    auto r = read_section(p, s);
    ASSERT_TRUE(r.ok()) << s << ": " << r.error().message;
    EXPECT_EQ(r->section_count, 17u);
    EXPECT_EQ(r->section, s);
    EXPECT_TRUE(r->raw_bytes.empty());
    EXPECT_EQ(r->had_bom, s == 0);
    EXPECT_FALSE(r->invalid_utf8) << s;
    if (s == 16) {
      EXPECT_EQ(r->text, "a");
    }
    if (s == 1) {
      EXPECT_EQ(r->text.substr(0, 1), "a");
    }
    if (s == 2) {
      EXPECT_EQ(r->text.substr(0, 1), "a");
    }
    if (s == 4) {
      EXPECT_EQ(r->text.substr(0, 3), "\xEF\xBB\xBF");
    }
    joined += r->text;
  }
  EXPECT_EQ(joined, bytes.substr(3));

  auto past = read_section(p, 17);
  ASSERT_FALSE(past.ok());
  EXPECT_EQ(past.error().message, "unexpected end of file");
  EXPECT_EQ(past.error().kind, IoErrorKind::UnexpectedEof);
}

TEST(ReadSection, MissingFileDirectoryAndFifoFailAtOnce) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "d.md");
  ASSERT_EQ(::mkfifo((dir.path() / "x.md").c_str(), 0600), 0);
  struct Case {
    const char* name;
    const char* message;
  } cases[] = {
      {"missing.md", "No such file or directory (os error 2)"},
      {"d.md", "Is a directory (os error 21)"},
      {"x.md", "not a regular file"},
  };
  for (const Case& c : cases) {
    auto r = read_section(dir.path() / c.name, 0);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error().message, c.message);
  }
}
