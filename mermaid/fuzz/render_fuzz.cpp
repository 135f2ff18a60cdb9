// libFuzzer target: any bytes as diagram text, in either theme, must give an
// SVG or a one-line error, without crashing, leaking or running long.
//   scripts/fuzz-mermaid [SECONDS]
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "inkleaf/mermaid/mermaid.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace mm = inkleaf::mermaid;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  mm::Theme theme = (size % 2) ? mm::Theme::Dark : mm::Theme::Light;
  mm::Result r = mm::render(text, theme);
  if (mm::ok(r)) {
    if (mm::svg(r).svg.empty()) std::abort();
  } else if (mm::error(r).message.empty() || mm::error(r).message.find('\n') != std::string::npos) {
    std::abort();
  }
  return 0;
}
