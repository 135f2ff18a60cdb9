// Mermaid diagrams in the document: a process-wide cache of rendered SVG
// keyed by text and light/dark theme, the document's figure widget, and
// the two rasterisations the diagram overlay draws.
#pragma once

#include <QImage>
#include <QSizeF>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>

#include "inkleaf/mermaid/mermaid.h"

class QLabel;
class QSvgRenderer;

namespace inkleaf::plugins {

// A rendered diagram, shared.
struct DiagramImage {
  std::string svg;
  std::uint64_t id = 0;  // hash_text(text) XOR (dark << 63)
  double width = 0;      // the SVG's own size in px
  double height = 0;
};
using DiagramRender = std::variant<std::shared_ptr<const DiagramImage>, std::string>;  // image or error text

class DiagramCache {
 public:
  using Renderer = std::function<mermaid::Result(std::string_view, mermaid::Theme)>;
  DiagramCache();  // the Mermaid renderer
  explicit DiagramCache(Renderer renderer);

  DiagramRender render(std::string_view text, bool dark);
  std::size_t size() const;
  std::uint64_t renderer_calls() const;

 private:
  struct Key {
    std::uint64_t text_hash;
    std::uint8_t dark;
    std::string text;
    bool operator==(const Key& o) const { return text_hash == o.text_hash && dark == o.dark && text == o.text; }
  };
  struct KeyHash {
    std::uint64_t k0, k1;
    std::size_t operator()(const Key& k) const;
  };
  mutable std::mutex mu_;
  std::unordered_map<Key, DiagramRender, KeyHash> map_;
  Renderer renderer_;
  std::uint64_t calls_ = 0;
};

DiagramCache& mermaid_render_cache();
DiagramRender render_mermaid_svg(std::string_view text, bool dark);

using DiagramClick = std::function<void(const std::string& diagram_text)>;

// The diagram in the document: shown at its own size, shrunk to the
// column when wider; with a click handler, a pointing-hand cursor, the
// click and an expand badge shown while the pointer is over the figure.
// Object name "mermaid-figure-<hash_text>".
class MermaidFigure : public QWidget {
  Q_OBJECT
 public:
  MermaidFigure(std::shared_ptr<const DiagramImage> image, std::string text,
                std::shared_ptr<const DiagramClick> on_click, QWidget* parent = nullptr);
  ~MermaidFigure() override;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;
  QWidget* badge() const;
  const std::shared_ptr<const DiagramImage>& image() const { return image_; }
  // The drawn size at the current width.
  QSizeF shown_size() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  std::shared_ptr<const DiagramImage> image_;
  std::string text_;
  std::shared_ptr<const DiagramClick> on_click_;
  std::unique_ptr<QSvgRenderer> renderer_;
  QImage raster_;
  QLabel* badge_ = nullptr;
  bool pressed_ = false;
};

// The overlay's raster: exactly max(width, 1) px wide, the height from the
// aspect ratio; none for a renderer error, an unparsable SVG or a raster
// over the pixel cap.
std::optional<QImage> rasterize_mermaid_at_width(std::string_view text, bool dark, std::uint32_t width);
// The overlay's first image: twice the SVG's own size (device pixel ratio
// 2), with the natural size (half the pixel size).
std::optional<std::pair<QImage, QSizeF>> mermaid_overlay_image(std::string_view text, bool dark);

}  // namespace inkleaf::plugins
