// render_bench: what the document's formulas and diagrams cost: a formula
// miss (parse, layout, SVG) and hit, the raster in the theme's ink, the
// largest formula the driver accepts, CJK text, and a diagram.
#include <QApplication>

#include <chrono>
#include <cstdio>
#include <string>

#include "plugins/markdown_extensions.h"
#include "plugins/math_render.h"
#include "plugins/mermaid_render.h"
#include "plugins/svg_raster.h"

using namespace inkleaf::plugins;

namespace {

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

template <class F>
double per_call_ms(int n, F f) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) f(i);
  return ms_since(t0) / n;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  set_raster_scale(1.0);
  FormulaCache cache;
  cache.render("x", 16.0f, false);  // loads the font

  const std::string typical = "\\int_0^\\infty e^{-x^2}\\,dx = \\frac{\\sqrt{\\pi}}{2} + \\sum_{k=1}^{n} k^2";
  double miss = per_call_ms(200, [&](int i) { cache.render(typical, 16.0f + i * 0.01f, true); });
  double hit = per_call_ms(20000, [&](int) { cache.render(typical, 16.0f, true); });
  MathSvg m = std::get<MathSvg>(cache.render(typical, 19.2f, true));
  double raster = per_call_ms(200, [&](int) {
    std::string svg = with_default_ink(m, "#202020");
    rasterize_svg(svg, m.width, m.height, 2.0);
  });
  std::printf("formula miss (typical, %zu bytes): %.3f ms\n", typical.size(), miss);
  std::printf("formula hit: %.5f ms\n", hit);
  std::printf("formula raster at 2x (%.0fx%.0f px, %llu bytes of SVG): %.3f ms\n", m.width, m.height,
              static_cast<unsigned long long>(m.len), raster);

  std::string longest;
  while (longest.size() + 4 <= kMaxFormulaBytes) longest += "a+b ";
  auto t0 = std::chrono::steady_clock::now();
  MathRender big = cache.render(longest, 19.2f, true);
  double big_ms = ms_since(t0);
  if (auto* b = std::get_if<MathSvg>(&big))
    std::printf("formula at the length cap (%zu bytes): %.1f ms, %.1f MB of SVG, %.0f px wide\n", longest.size(),
                big_ms, b->len / 1e6, b->width);
  else
    std::printf("formula at the length cap (%zu bytes): %.1f ms, failed (%d)\n", longest.size(), big_ms,
                static_cast<int>(std::get<MathFailure>(big)));

  double cjk = per_call_ms(100, [&](int i) { cache.render("\\text{面积} = 中文" + std::to_string(i), 16.0f, false); });
  std::printf("formula miss with CJK text: %.3f ms\n", cjk);

  DiagramCache diagrams;
  const std::string flow = "graph TD\n  A[Start] --> B{Is it?}\n  B -->|Yes| C[OK]\n  B -->|No| D[End]\n";
  t0 = std::chrono::steady_clock::now();
  diagrams.render(flow, false);
  double dmiss = ms_since(t0);
  double dhit = per_call_ms(20000, [&](int) { diagrams.render(flow, false); });
  std::printf("diagram miss (flowchart): %.2f ms, hit: %.5f ms\n", dmiss, dhit);
  return 0;
}
