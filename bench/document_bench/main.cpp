// document_bench: the reader's document steps on a 32 MiB Markdown file,
// against a plain single-threaded cmark-gfm parse of the same text.
//   document_bench [--runs N] [FILE]
// Without FILE a mixed document (headings, prose, lists, task lists, code,
// tables, CJK text, inline and display math) of exactly 32 MiB is made in
// the temporary folder.  Each figure is the median of N runs (default 5).
#include "document/analysis.h"
#include "document/chunks.h"
#include "markdown_io/read.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <string>
#include <vector>

namespace io = inkleaf::markdown_io;
namespace doc = inkleaf::document;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTarget = 33'554'432;

std::string make_document() {
  std::string s;
  s.reserve(kTarget + 8192);
  for (int n = 0; s.size() < kTarget - 4096; ++n) {
    std::string k = std::to_string(n);
    s += "# Chapter " + k + "\n\n";
    s += "This is prose for part " + k +
         ", with *emphasis*, **strong words**, `inline code`, a link to "
         "[the site](https://example.org/" + k + ") and the formula $a_" + k +
         "^2 + b^2 = c^2$ inline. The paragraph goes on for a while so that "
         "it reads like real text: lorem ipsum dolor sit amet, consectetur "
         "adipiscing elit, sed do eiusmod tempor incididunt ut labore.\n\n";
    s += "## Section " + k + ".1\n\n";
    s += "- first item of list " + k + "\n- second item with ~~strike~~\n- third item\n";
    s += "- [x] a finished task\n- [ ] an open task\n\n";
    s += "1. ordered one\n2. ordered two\n\n";
    if (n % 2 == 0) {
      s += "```cpp\n// code block " + k + "\nint f(int x) {\n  return x * x + " + k +
           ";\n}\nint main() { return f(2); }\n```\n\n";
    }
    s += "| Name | Value | Note |\n|:-----|:-----:|-----:|\n";
    for (int r = 0; r < 4; ++r) s += "| row " + std::to_string(r) + " | " + k + " | $x_" + std::to_string(r) + "$ |\n";
    s += "\n";
    s += "中文段落：这是一个包含中文和English混合的段落，用来测试字数统计与解析速度。"
         "日本語のテキストもあります。한국어 문장도 있습니다。\n\n";
    s += "$$\n\\int_0^{" + k + "} x^2 \\, dx = \\frac{" + k + "^3}{3}\n$$\n\n";
    s += "> A quoted remark " + k + " with a footnote reference.\n\n";
  }
  while (s.size() < kTarget - 1) s += s.size() % 80 == 79 ? '\n' : 'a';
  s.resize(kTarget - 1);
  s += '\n';
  return s;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double time_ms(const std::function<void()>& f) {
  auto a = std::chrono::steady_clock::now();
  f();
  auto b = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double peak_rss_mib() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;  // KiB on Linux
}

// cmark-gfm alone: GFM extensions and footnotes, one thread.
void cmark_parse(const std::string& text) {
  cmark_parser* parser = cmark_parser_new(CMARK_OPT_FOOTNOTES);
  for (const char* name : {"table", "strikethrough", "autolink", "tasklist"}) {
    if (cmark_syntax_extension* e = cmark_find_syntax_extension(name)) cmark_parser_attach_syntax_extension(parser, e);
  }
  cmark_parser_feed(parser, text.data(), text.size());
  cmark_node* root = cmark_parser_finish(parser);
  cmark_node_free(root);
  cmark_parser_free(parser);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      file = a;
    }
  }
  bool generated = file.empty();
  if (generated) {
    file = (fs::temp_directory_path() / ("inkleaf-bench-" + std::to_string(::getpid()) + ".md")).string();
    std::string text = make_document();
    std::ofstream(file, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  cmark_gfm_core_extensions_ensure_registered();

  std::uintmax_t size = fs::file_size(file);
  std::vector<double> t_read, t_chunks, t_analysis, t_cmark;
  std::size_t chunk_count = 0;
  std::uint64_t units = 0, headings = 0;
  for (int r = 0; r < runs; ++r) {
    io::Result<io::SectionText, io::IoError> loaded = io::IoError{};
    t_read.push_back(time_ms([&] { loaded = io::read_section(file, 0); }));
    if (!loaded) {
      std::fprintf(stderr, "document_bench: cannot read %s: %s\n", file.c_str(), loaded.error().message.c_str());
      return 1;
    }
    doc::ChunkList chunks;
    t_chunks.push_back(time_ms([&] { chunks = doc::split_chunks(loaded->text, true); }));
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    std::optional<doc::DocumentStats> stats;
    t_analysis.push_back(time_ms([&] { stats = doc::analyse_document(loaded->text, *chunks, cancel); }));
    chunk_count = chunks->size();
    units = stats ? stats->units : 0;
    headings = stats ? stats->headings : 0;
  }
  double reader_rss = peak_rss_mib();

  std::string text;
  {
    auto loaded = io::read_section(file, 0);
    text = std::move(loaded->text);
  }
  for (int r = 0; r < runs; ++r) t_cmark.push_back(time_ms([&] { cmark_parse(text); }));
  double all_rss = peak_rss_mib();
  if (generated) fs::remove(file);

  double read = median(t_read), chunks = median(t_chunks), analysis = median(t_analysis), cmark = median(t_cmark);
  double mib = static_cast<double>(size) / (1024.0 * 1024.0);
  std::printf("document_bench: %s, %.1f MiB, %zu chunks, %llu units, %llu headings, %d runs, %u hardware threads\n",
              generated ? "generated mixed document" : file.c_str(), mib, chunk_count,
              static_cast<unsigned long long>(units), static_cast<unsigned long long>(headings), runs,
              std::thread::hardware_concurrency());
  std::printf("  read + decode          %9.1f ms\n", read);
  std::printf("  split into chunks      %9.1f ms\n", chunks);
  std::printf("  full analysis          %9.1f ms\n", analysis);
  std::printf("  cmark-gfm parse (1 th) %9.1f ms\n", cmark);
  std::printf("  (read + decode + chunks) / parse = %.3f   (goal <= 0.08)\n", (read + chunks) / cmark);
  std::printf("  analysis / parse                 = %.3f   (goal <= 0.35)\n", analysis / cmark);
  std::printf("  peak RSS, reader steps  %.1f MiB = %.2f x file size   (goal <= 3)\n", reader_rss, reader_rss / mib);
  std::printf("  peak RSS, with the cmark-gfm parse  %.1f MiB\n", all_rss);
  return 0;
}
