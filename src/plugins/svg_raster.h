// Rasterising SVG text with Qt SVG, with a cap on the pixel count.
#pragma once

#include <QImage>
#include <QByteArray>
#include <QSizeF>

class QSvgRenderer;

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace inkleaf::plugins {

// No raster is larger than this many device pixels (64 MiB of ARGB).
inline constexpr std::int64_t kMaxRasterPixels = 16'777'216;

// The device pixel ratio rasters are made for: the application's unless
// set_raster_scale chose one (tools rendering at a fixed ratio).
double raster_scale();
void set_raster_scale(double dpr);

// Whether a raster of w x h logical pixels at `dpr` stays under the cap
// (and all numbers are finite and positive).
bool raster_fits(double w, double h, double dpr);

// Draws the SVG into a transparent image of w x h logical pixels at `dpr`
// (device size rounded up, at least 1x1). None when the SVG cannot be
// parsed or the raster would break the cap.
std::optional<QImage> rasterize_svg(std::string_view svg, double w, double h, double dpr);
// The same with an already parsed SVG.
std::optional<QImage> rasterize_svg(QSvgRenderer& renderer, double w, double h, double dpr);

// The bytes of a text without a copy (valid while the text lives).
QByteArray bytes_of(std::string_view text);

// The SVG's own size (its width/height, else its viewBox); none when it
// cannot be parsed.
std::optional<QSizeF> svg_natural_size(std::string_view svg);

}  // namespace inkleaf::plugins
