// mathsvg: typesets a formula and writes its SVG document, or reports the
// sizes of many formulas.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "dim/dim.h"
#include "parser/parse.h"
#include "svg/formula_svg.h"

namespace im = inkleaf::math;

static const char* kUsage =
    "usage: mathsvg [--display] [--em PT] FORMULA\n"
    "         Typesets one formula (inline, or as a display formula) and writes\n"
    "         its SVG document to standard output; on an error prints it to\n"
    "         standard error and exits with status 1.\n"
    "       mathsvg --batch [--json] [--display] [--em PT] FILE|-\n"
    "         One formula per line (with --json, each line is a JSON string);\n"
    "         prints per formula \"OK <width> <height> <depth>\" in pt or\n"
    "         \"ERR <message>\", then \"median <us> us per formula\".\n";

static std::string pt(const im::Dim& d) {
  if (d.nan) return "NaN";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", double(im::Dim::to_f32(d)));
  return buf;
}

static im::Result<im::FormulaSvg> render(const std::string& text, bool display, const im::LayoutOptions& o) {
  auto tree = im::math_parse(text);
  if (!tree.ok()) return std::move(tree).error();
  return im::formula_to_svg(*tree, display, o);
}

static int batch(const std::string& path, bool json, bool display, const im::LayoutOptions& o) {
  std::string input;
  if (path == "-") {
    input.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
      std::fprintf(stderr, "mathsvg: cannot read %s\n", path.c_str());
      return 1;
    }
    input.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  (void)im::builtin_math_font();  // loaded once, outside the timings
  std::vector<double> times;
  std::size_t start = 0;
  while (start < input.size()) {
    std::size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    std::string line = input.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::string formula = line;
    if (json) {
      auto j = nlohmann::json::parse(line, nullptr, false);
      if (!j.is_string()) {
        std::printf("ERR not a JSON string\n");
        continue;
      }
      formula = j.get<std::string>();
    }
    const auto t0 = std::chrono::steady_clock::now();
    auto r = render(formula, display, o);
    times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    if (r.ok()) {
      std::printf("OK %s %s %s\n", pt(r->width_pt).c_str(), pt(r->height_pt).c_str(), pt(r->depth_pt).c_str());
    } else {
      std::printf("ERR %s\n", r.error().message().c_str());
    }
  }
  double median = 0;
  if (!times.empty()) {
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
  }
  std::printf("median %.2f us per formula\n", median);
  return 0;
}

int main(int argc, char** argv) {
  bool display = false, is_batch = false, json = false;
  im::LayoutOptions options = im::layout_options_default();
  std::string arg;
  bool have_arg = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--display") {
      display = true;
    } else if (a == "--batch") {
      is_batch = true;
    } else if (a == "--json") {
      json = true;
    } else if (a == "--em" && i + 1 < argc) {
      options.em_size_pt = im::parse_dim(argv[++i]);
    } else if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (!have_arg && (a == "-" || a.empty() || a[0] != '-' || a.size() == 1 || a[1] != '-')) {
      arg = a;  // a formula may start with "-"
      have_arg = true;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (!have_arg) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (is_batch) return batch(arg, json, display, options);
  auto r = render(arg, display, options);
  if (!r.ok()) {
    std::fprintf(stderr, "mathsvg: %s\n", r.error().message().c_str());
    return 1;
  }
  std::fputs(r->document.svg.c_str(), stdout);
  return 0;
}
