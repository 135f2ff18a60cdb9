// mermaidsvg: renders Mermaid diagram text to SVG from the command line.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "inkleaf/mermaid/mermaid.h"

namespace mm = inkleaf::mermaid;

static const char* kUsage =
    "usage: mermaidsvg [--dark] FILE|-\n"
    "         Renders one diagram and writes the SVG to standard output; on an\n"
    "         error prints it to standard error and exits with status 1.\n"
    "       mermaidsvg --batch [--json] [--dark] FILE|-\n"
    "         Renders many diagrams and prints one line per diagram,\n"
    "         \"OK <width> <height> <ms>\" or \"ERR <message>\", then\n"
    "         \"median <ms> ms\". Without --json, diagrams are separated by a\n"
    "         line of four or more '=' characters (\"====\"); with --json, each\n"
    "         line holds one diagram as a JSON string.\n";

static bool read_input(const std::string& path, std::string& out) {
  if (path == "-") {
    out.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return true;
  }
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

static bool is_separator(const std::string& line) {
  std::string t = line;
  while (!t.empty() && (t.back() == '\r' || t.back() == ' ')) t.pop_back();
  return t.size() >= 4 && std::all_of(t.begin(), t.end(), [](char c) { return c == '='; });
}

int main(int argc, char** argv) {
  bool dark = false, batch = false, json = false;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--dark") dark = true;
    else if (a == "--batch") batch = true;
    else if (a == "--json") json = true;
    else if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (path.empty() && (a == "-" || a[0] != '-')) path = a;
    else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (path.empty() || (json && !batch)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string input;
  if (!read_input(path, input)) {
    std::fprintf(stderr, "mermaidsvg: cannot read %s\n", path.c_str());
    return 2;
  }
  mm::Theme theme = dark ? mm::Theme::Dark : mm::Theme::Light;

  if (!batch) {
    mm::Result r = mm::render(input, theme);
    if (!mm::ok(r)) {
      std::fprintf(stderr, "%s\n", mm::error(r).message.c_str());
      return 1;
    }
    std::fwrite(mm::svg(r).svg.data(), 1, mm::svg(r).svg.size(), stdout);
    return 0;
  }

  std::vector<std::string> diagrams;
  std::istringstream in(input);
  std::string line;
  if (json) {
    while (std::getline(in, line)) {
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      try {
        diagrams.push_back(nlohmann::json::parse(line).get<std::string>());
      } catch (const std::exception& e) {
        std::fprintf(stderr, "mermaidsvg: line %zu is not a JSON string\n", diagrams.size() + 1);
        return 2;
      }
    }
  } else {
    std::string cur;
    bool any = false;
    while (std::getline(in, line)) {
      if (is_separator(line)) {
        diagrams.push_back(cur);
        cur.clear();
        any = false;
        continue;
      }
      cur += line;
      cur += '\n';
      any = any || line.find_first_not_of(" \t\r") != std::string::npos;
    }
    if (any) diagrams.push_back(cur);
  }

  std::vector<double> times;
  int failures = 0;
  for (const auto& d : diagrams) {
    auto t0 = std::chrono::steady_clock::now();
    mm::Result r = mm::render(d, theme);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    times.push_back(ms);
    if (mm::ok(r)) {
      std::printf("OK %.0f %.0f %.3f\n", mm::svg(r).width, mm::svg(r).height, ms);
    } else {
      ++failures;
      std::printf("ERR %s\n", mm::error(r).message.c_str());
    }
  }
  double median = 0;
  if (!times.empty()) {
    std::sort(times.begin(), times.end());
    median = times.size() % 2 ? times[times.size() / 2] : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
  }
  std::printf("median %.3f ms\n", median);
  return 0;
}
