// math_bench: parse + layout + SVG over a corpus of formulas (one per
// line), single thread. Prints the median time per formula, the medians
// of the three stages and the process's peak memory.
//   math_bench [--runs N] [--display] [FILE]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "layout/engine_walk.h"
#include "parser/parse.h"
#include "svg/svg_writer.h"

namespace im = inkleaf::math;
using Clock = std::chrono::steady_clock;

static double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

static double us(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::micro>(b - a).count();
}

int main(int argc, char** argv) {
  std::string path = INKLEAF_MATH_CORPUS;
  int runs = 200;
  bool display = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--display") display = true;
    else path = a;
  }
  std::ifstream in(path);
  std::vector<std::string> formulas;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) formulas.push_back(line);
  }
  if (formulas.empty()) {
    std::fprintf(stderr, "math_bench: no formulas in %s\n", path.c_str());
    return 1;
  }
  auto font = im::builtin_math_font();
  if (!font.ok()) {
    std::fprintf(stderr, "math_bench: %s\n", font.error().message().c_str());
    return 1;
  }
  const im::LayoutOptions options = im::layout_options_default();
  const im::Style style = display ? im::Style::Display : im::Style::Text;

  std::vector<double> total, parse, layout, svg;
  int errors = 0;
  for (const auto& f : formulas) {
    std::vector<double> t_total, t_parse, t_layout, t_svg;
    bool failed = false;
    for (int r = 0; r <= runs; ++r) {  // run 0 warms the glyph caches
      const auto t0 = Clock::now();
      auto tree = im::math_parse(f);
      const auto t1 = Clock::now();
      auto box = tree.ok() ? im::math_layout(*tree, **font, style, options)
                           : im::Result<im::MathBox>(tree.error());
      const auto t2 = Clock::now();
      auto doc = box.ok() ? im::math_to_svg(*box, **font, options) : im::Result<im::SvgDocument>(box.error());
      const auto t3 = Clock::now();
      failed = !doc.ok();
      if (r == 0) continue;
      t_total.push_back(us(t0, t3));
      t_parse.push_back(us(t0, t1));
      t_layout.push_back(us(t1, t2));
      t_svg.push_back(us(t2, t3));
    }
    if (failed) {
      ++errors;
      continue;
    }
    total.push_back(median(t_total));
    parse.push_back(median(t_parse));
    layout.push_back(median(t_layout));
    svg.push_back(median(t_svg));
  }
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("formulas: %zu (errors, not timed: %d), runs each: %d, %s style\n", formulas.size(), errors, runs,
              display ? "display" : "text");
  std::printf("median parse + layout + SVG: %.2f us per formula (goal <= 30 us)\n", median(total));
  std::printf("  parse %.2f us, layout %.2f us, SVG %.2f us\n", median(parse), median(layout), median(svg));
  std::vector<double> sorted = total;
  std::sort(sorted.begin(), sorted.end());
  if (!sorted.empty()) std::printf("slowest formula: %.2f us\n", sorted.back());
  std::printf("peak memory (max RSS): %.1f MiB\n", ru.ru_maxrss / 1024.0);
  return 0;
}
