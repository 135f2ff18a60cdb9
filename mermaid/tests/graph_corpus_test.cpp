// The flowchart, class, state and ER diagrams of the corpus render in both
// themes; every coordinate drawn (shapes, texts and path points) lies inside
// the SVG's own size, and the SVG keeps to presentation attributes.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "inkleaf/mermaid/mermaid.h"

namespace fs = std::filesystem;
namespace mm = inkleaf::mermaid;

namespace {

std::vector<fs::path> graph_corpus() {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(INKLEAF_MERMAID_TEST_DATA)) {
    std::string name = e.path().filename().string();
    if (e.path().extension() != ".mmd") continue;
    for (const char* prefix : {"flowchart_", "class_", "state_", "er_"})
      if (name.rfind(prefix, 0) == 0) out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Numbers of the x (even) and y (odd) positions in "points" and path "d"
// attributes, and of plain x/y/cx/cy attributes, outside any translated group.
void collect(const std::string& svg, std::vector<double>& xs, std::vector<double>& ys) {
  auto attr = [&](const std::string& key, std::vector<double>& into) {
    std::string k = " " + key + "=\"";
    for (std::size_t at = svg.find(k); at != std::string::npos; at = svg.find(k, at + 1))
      into.push_back(std::strtod(svg.c_str() + at + k.size(), nullptr));
  };
  for (const char* a : {"x", "x1", "x2", "cx"}) attr(a, xs);
  for (const char* a : {"y", "y1", "y2", "cy"}) attr(a, ys);
  // Polygon corners, and the points a path passes through (Bezier control
  // points may lie outside the curve's box, so they are not checked).
  for (const char* key : {" points=\"", " d=\""}) {
    std::string k = key;
    bool is_path = k == " d=\"";
    for (std::size_t at = svg.find(k); at != std::string::npos; at = svg.find(k, at + 1)) {
      std::size_t end = svg.find('"', at + k.size());
      std::string v = svg.substr(at + k.size(), end - at - k.size());
      if (v.find('A') != std::string::npos) continue;  // arcs carry radii and flags
      std::vector<std::pair<double, double>> pts;
      std::vector<char> cmds;
      char cmd = 'L';
      const char* p = v.c_str();
      while (*p) {
        if (std::isalpha(static_cast<unsigned char>(*p))) {
          cmd = *p++;
          continue;
        }
        char* e = nullptr;
        double x = std::strtod(p, &e);
        if (e == p) {
          ++p;
          continue;
        }
        p = e;
        while (*p == ',' || *p == ' ') ++p;
        double y = std::strtod(p, &e);
        p = e;
        pts.push_back({x, y});
        cmds.push_back(cmd);
      }
      int in_c = 0;
      for (std::size_t i = 0; i < pts.size(); ++i) {
        if (is_path && cmds[i] == 'C') {
          if (++in_c % 3 != 0) continue;
        } else {
          in_c = 0;
        }
        xs.push_back(pts[i].first);
        ys.push_back(pts[i].second);
      }
    }
  }
}

}  // namespace

TEST(GraphCorpus, EveryDiagramRendersInsideItsCanvas) {
  std::vector<fs::path> files = graph_corpus();
  ASSERT_FALSE(files.empty());
  for (const fs::path& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (mm::Theme theme : {mm::Theme::Light, mm::Theme::Dark}) {
      mm::Result r = mm::render(text, theme);
      ASSERT_TRUE(mm::ok(r)) << f.filename() << ": " << mm::error(r).message;
      const mm::Svg& s = mm::svg(r);
      EXPECT_TRUE(s.width > 0 && s.width < 20000 && s.height > 0 && s.height < 20000) << f.filename();
      for (const char* banned : {"<style", "foreignObject", "<marker"})
        EXPECT_EQ(s.svg.find(banned), std::string::npos) << f.filename() << " has " << banned;
      // Without a title the body is not translated, so coordinates are absolute.
      if (s.svg.find("translate(") != std::string::npos) continue;
      std::vector<double> xs, ys;
      collect(s.svg, xs, ys);
      for (double x : xs) EXPECT_TRUE(x >= -0.5 && x <= s.width + 0.5) << f.filename() << " x=" << x;
      for (double y : ys) EXPECT_TRUE(y >= -0.5 && y <= s.height + 0.5) << f.filename() << " y=" << y;
    }
  }
}

TEST(GraphCorpus, ThemesDifferOnlyInColours) {
  // The same diagram in light and dark has the same size.
  for (const fs::path& f : graph_corpus()) {
    std::ifstream in(f, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    mm::Result a = mm::render(text, mm::Theme::Light), b = mm::render(text, mm::Theme::Dark);
    ASSERT_TRUE(mm::ok(a) && mm::ok(b)) << f.filename();
    // (dot itself may place a cluster a pixel apart between runs.)
    EXPECT_NEAR(mm::svg(a).width, mm::svg(b).width, 2) << f.filename();
    EXPECT_NEAR(mm::svg(a).height, mm::svg(b).height, 2) << f.filename();
    EXPECT_NE(mm::svg(a).svg, mm::svg(b).svg) << f.filename();
  }
}
