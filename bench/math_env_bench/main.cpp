// math_env_bench: layout time of environments that stress the alignment
// rules: aligned nested in the right-hand cell of aligned (each level a
// pair of rows), and large matrices and arrays. Prints the median layout
// time per shape.
//   math_env_bench [--runs N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "layout/engine_walk.h"
#include "layout/options.h"

namespace im = inkleaf::math;
using Clock = std::chrono::steady_clock;

static im::Node atom(char32_t c, im::AtomClass k = im::AtomClass::Ord) { return im::Node::atom(c, k); }

static im::Node env(im::Environment e, std::vector<im::MatrixRow> rows, std::vector<im::ColumnSpec> cols = {}) {
  im::Node::Matrix m;
  m.environment = e;
  m.rows = std::move(rows);
  m.columns = std::move(cols);
  return im::Node(std::move(m));
}

static im::Node nested_aligned(int depth) {
  im::Node n = atom(U'x');
  for (int i = 0; i < depth; ++i) {
    std::vector<im::MatrixRow> rows;
    std::vector<im::Node> a;
    a.push_back(atom(U'a'));
    a.push_back(im::make_row(atom(U'=', im::AtomClass::Rel), std::move(n)));
    rows.push_back(im::MatrixRow::make_cells(std::move(a)));
    std::vector<im::Node> b;
    b.push_back(atom(U'b'));
    b.push_back(im::make_row(atom(U'=', im::AtomClass::Rel), atom(U'c')));
    rows.push_back(im::MatrixRow::make_cells(std::move(b)));
    n = env(im::Environment::aligned, std::move(rows));
  }
  return n;
}

static im::Node grid(im::Environment e, int size) {
  std::vector<im::MatrixRow> rows;
  for (int r = 0; r < size; ++r) {
    if (e == im::Environment::array && r % 4 == 0) rows.push_back(im::MatrixRow::make_hline());
    std::vector<im::Node> cells;
    for (int c = 0; c < size; ++c) cells.push_back(im::make_row(atom(U'a' + (r + c) % 26), atom(U'1' + c % 9)));
    rows.push_back(im::MatrixRow::make_cells(std::move(cells)));
  }
  std::vector<im::ColumnSpec> cols;
  if (e == im::Environment::array) {
    for (int c = 0; c < size; ++c) {
      cols.push_back(im::ColumnSpec::Center);
      if (c % 3 == 2) cols.push_back(im::ColumnSpec::Rule);
    }
  }
  return env(e, std::move(rows), std::move(cols));
}

int main(int argc, char** argv) {
  int runs = 50;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
  }
  auto font = im::load_builtin_math_font();
  if (!font.ok()) {
    std::fprintf(stderr, "math_env_bench: %s\n", font.error().message().c_str());
    return 1;
  }
  struct Shape {
    const char* name;
    std::function<im::Node()> make;
  };
  const Shape shapes[] = {
      {"aligned nested 5 deep", [] { return nested_aligned(5); }},
      {"aligned nested 10 deep", [] { return nested_aligned(10); }},
      {"aligned nested 15 deep", [] { return nested_aligned(15); }},
      {"pmatrix 30x30", [] { return grid(im::Environment::pmatrix, 30); }},
      {"aligned 30x30", [] { return grid(im::Environment::aligned, 30); }},
      {"array 30x30 with rules", [] { return grid(im::Environment::array, 30); }},
  };
  for (const auto& s : shapes) {
    const im::Node tree = s.make();
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
      const auto t0 = Clock::now();
      auto box = im::math_layout(tree, *font, im::Style::Display, im::layout_options_default());
      const auto t1 = Clock::now();
      if (!box.ok()) {
        std::fprintf(stderr, "math_env_bench: %s: %s\n", s.name, box.error().message().c_str());
        return 1;
      }
      times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("%-26s median %10.1f us\n", s.name, times[times.size() / 2]);
  }
  return 0;
}
