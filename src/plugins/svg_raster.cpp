#include "plugins/svg_raster.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

#include <atomic>
#include <cmath>

namespace inkleaf::plugins {
namespace {
std::atomic<double> g_scale{0.0};
}  // namespace

QByteArray bytes_of(std::string_view text) {
  return QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size()));
}

double raster_scale() {
  double s = g_scale.load();
  if (s > 0) return s;
  if (qGuiApp) return std::max(1.0, qGuiApp->devicePixelRatio());
  return 1.0;
}

void set_raster_scale(double dpr) { g_scale.store(std::isfinite(dpr) && dpr > 0 ? dpr : 0.0); }

bool raster_fits(double w, double h, double dpr) {
  if (!std::isfinite(w) || !std::isfinite(h) || !std::isfinite(dpr) || w < 0 || h < 0 || dpr <= 0) return false;
  const double dw = std::max(1.0, std::ceil(w * dpr)), dh = std::max(1.0, std::ceil(h * dpr));
  return dw * dh <= static_cast<double>(kMaxRasterPixels);
}

std::optional<QImage> rasterize_svg(std::string_view svg, double w, double h, double dpr) {
  QSvgRenderer renderer(bytes_of(svg));
  return rasterize_svg(renderer, w, h, dpr);
}

std::optional<QImage> rasterize_svg(QSvgRenderer& renderer, double w, double h, double dpr) {
  if (!raster_fits(w, h, dpr) || !renderer.isValid()) return std::nullopt;
  const int dw = static_cast<int>(std::max(1.0, std::ceil(w * dpr)));
  const int dh = static_cast<int>(std::max(1.0, std::ceil(h * dpr)));
  QImage img(dw, dh, QImage::Format_ARGB32_Premultiplied);
  if (img.isNull()) return std::nullopt;
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&p, QRectF(0, 0, dw, dh));
  }
  img.setDevicePixelRatio(dpr);
  return img;
}

std::optional<QSizeF> svg_natural_size(std::string_view svg) {
  QSvgRenderer renderer(bytes_of(svg));
  if (!renderer.isValid()) return std::nullopt;
  QSizeF s = renderer.defaultSize();
  if (s.isEmpty()) s = renderer.viewBoxF().size();
  return s;
}

}  // namespace inkleaf::plugins
