// The sequence, gantt and pie diagrams of the corpus render in both themes,
// and everything drawn, text included (measured with its font), lies inside
// the SVG's own size.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/text.h"
#include "inkleaf/mermaid/mermaid.h"

namespace fs = std::filesystem;
namespace mm = inkleaf::mermaid;

namespace {

std::vector<fs::path> corpus_files() {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(INKLEAF_MERMAID_TEST_DATA)) {
    std::string name = e.path().filename().string();
    if (e.path().extension() != ".mmd") continue;
    if (name.rfind("sequence_", 0) == 0 || name.rfind("gantt_", 0) == 0 || name.rfind("pie_", 0) == 0)
      out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// One <text> element: where it is anchored and how wide it is drawn.
struct TextRun {
  double left = 0, right = 0, top = 0, bottom = 0;
  std::string content;
};

std::string attr_text(std::string_view tag, std::string_view name) {
  std::string key = " " + std::string(name) + "=\"";
  std::size_t at = tag.find(key);
  if (at == std::string_view::npos) return {};
  at += key.size();
  return std::string(tag.substr(at, tag.find('"', at) - at));
}

std::string unescape(std::string s) {
  static const std::pair<std::string_view, char> kEntities[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
  for (const auto& [e, c] : kEntities)
    for (std::size_t at = s.find(e); at != std::string::npos; at = s.find(e, at + 1)) s.replace(at, e.size(), 1, c);
  return s;
}

std::vector<TextRun> text_runs(const std::string& svg) {
  std::vector<TextRun> out;
  for (std::size_t at = svg.find("<text "); at != std::string::npos; at = svg.find("<text ", at + 1)) {
    std::size_t open_end = svg.find('>', at);
    std::size_t close = svg.find("</text>", open_end);
    std::string_view tag(svg.data() + at, open_end - at);
    TextRun r;
    r.content = unescape(svg.substr(open_end + 1, close - open_end - 1));
    double x = std::strtod(attr_text(tag, "x").c_str(), nullptr);
    double size = std::strtod(attr_text(tag, "font-size").c_str(), nullptr);
    double w = mm::text_width(r.content, size, attr_text(tag, "font-weight") == "bold");
    std::string anchor = attr_text(tag, "text-anchor");
    r.left = anchor == "middle" ? x - w / 2 : anchor == "end" ? x - w : x;
    r.right = r.left + w;
    double y = std::strtod(attr_text(tag, "y").c_str(), nullptr);
    mm::FontMetrics m = mm::font_metrics(size);
    r.top = y - m.ascent;
    r.bottom = y + m.descent;
    out.push_back(std::move(r));
  }
  return out;
}

// Every value of attribute `attr` in the SVG (e.g. x="12.5").
std::vector<double> attribute_values(const std::string& svg, const std::string& attr) {
  std::vector<double> out;
  std::string key = " " + attr + "=\"";
  for (std::size_t at = svg.find(key); at != std::string::npos; at = svg.find(key, at + 1))
    out.push_back(std::strtod(svg.c_str() + at + key.size(), nullptr));
  return out;
}

}  // namespace

TEST(ChartsCorpus, EveryDiagramRendersInsideItsCanvas) {
  std::vector<fs::path> files = corpus_files();
  ASSERT_FALSE(files.empty());
  for (const fs::path& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (mm::Theme theme : {mm::Theme::Light, mm::Theme::Dark}) {
      mm::Result r = mm::render(text, theme);
      ASSERT_TRUE(mm::ok(r)) << f.filename() << ": " << mm::error(r).message;
      const mm::Svg& s = mm::svg(r);
      EXPECT_TRUE(std::isfinite(s.width) && s.width > 0 && s.width < 20000) << f.filename();
      EXPECT_TRUE(std::isfinite(s.height) && s.height > 0 && s.height < 20000) << f.filename();
      EXPECT_EQ(s.svg.find("<style"), std::string::npos);
      for (const char* bad : {"\"nan", "\"-nan", "\"inf", "\"-inf", ",nan", ",inf"})
        EXPECT_EQ(s.svg.find(bad), std::string::npos) << f.filename() << " " << bad;
      for (const char* a : {"x", "x1", "x2", "cx"})
        for (double v : attribute_values(s.svg, a)) {
          EXPECT_GE(v, -0.5) << f.filename() << " " << a;
          EXPECT_LE(v, std::ceil(s.width) + 0.5) << f.filename() << " " << a;
        }
      std::vector<TextRun> runs = text_runs(s.svg);
      for (std::size_t i = 0; i < runs.size(); ++i) {
        const TextRun& t = runs[i];
        EXPECT_GE(t.left, -0.5) << f.filename() << " text " << t.content;
        EXPECT_LE(t.right, std::ceil(s.width) + 0.5) << f.filename() << " text " << t.content;
        // No two labels overlap (a pixel of touching is allowed).
        for (std::size_t j = i + 1; j < runs.size(); ++j) {
          const TextRun& u = runs[j];
          bool apart = t.right <= u.left + 1 || u.right <= t.left + 1 || t.bottom <= u.top + 1 || u.bottom <= t.top + 1;
          EXPECT_TRUE(apart) << f.filename() << ": '" << t.content << "' overlaps '" << u.content << "'";
        }
      }
      for (const char* a : {"y", "y1", "y2", "cy"})
        for (double v : attribute_values(s.svg, a)) {
          EXPECT_GE(v, -0.5) << f.filename() << " " << a;
          EXPECT_LE(v, std::ceil(s.height) + 0.5) << f.filename() << " " << a;
        }
    }
  }
}
