#pragma once
// How a window's picture becomes a card picture: the pixel size a capture asks for, the crop of
// transparent borders, a two-step high-quality downscale, and the placement on the card's canvas by
// the fit mode the user chose ("switcher.imageFit"). Free functions without state; any thread.
//
// Pictures are Format_ARGB32_Premultiplied QImages (blue, green, red, alpha in memory) whose device
// pixel ratio gives their point size; a fitted picture has the canvas's point size and
// ceil(canvas × scale) pixels. A capture comes with point size = pixel size.

#include "model/AXWindowInfo.h"
#include "platform/screens/Screen.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

namespace velmor {

// The card canvas is this wide; its height is the session's thumbnail height.
inline constexpr double thumbnailCanvasWidth = 224;

struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

// Inclusive pixel coordinates of the content, rows from the top.
struct ContentBox {
    bool found = false;
    int minX = 0;
    int minY = 0;
    int maxX = 0;
    int maxY = 0;
    bool operator==(const ContentBox&) const = default;
};

// The pixel size of a source (points) fitted to a canvas (points) at a scale: "fill" and "cover"
// cover the canvas, every other mode fits inside it. Each side at least 1. A size that covers the
// canvas is bounded: beyond 16 canvases' worth of pixels both sides shrink by one factor, keeping
// the aspect, so a sliver of a window never asks for hundreds of megabytes.
PixelSize fittedPixelSize(const QString& fitMode, double sourceWidth, double sourceHeight, double canvasWidth,
                          double canvasHeight, double scale);

// The bounding box of the pixels whose byte at channelOffset exceeds the threshold; not found for an
// empty or inconsistent buffer.
ContentBox contentBoundingBox(const uchar* bytes, int width, int height, qsizetype bytesPerRow, int bytesPerPixel,
                              int channelOffset, int threshold);

// The picture without its transparent borders (alpha 16 or less). Unchanged when nothing is
// transparent at the edges, when the crop would remove half of a side or more, or when the picture
// has fewer than 32 bits per pixel; none when no pixel shows at all.
std::optional<QImage> trimTransparentBorders(const QImage& image);

// The picture redrawn at a pixel size with high interpolation; the picture itself when it already
// has that size; none when the bitmap cannot be made.
std::optional<QImage> resizedImage(const QImage& image, int width, int height);

// To the whole multiple of the target nearest the picture's own size first, then down to the target.
std::optional<QImage> downscaleInTwoSteps(const QImage& image, int width, int height);

// The picture trimmed, downscaled and placed on a canvas of the given point size at the scale by the
// fit mode; none when nothing of it shows or a bitmap cannot be made.
std::optional<QImage> fitImage(const QImage& image, const QString& fitMode, double sourceWidth, double sourceHeight,
                               double canvasWidth, double canvasHeight, double scale);

// Where fitImage draws the (trimmed, downscaled) picture of dWidth × dHeight pixels on a canvas of
// canvasPixels, in canvas pixels.
QRectF fitDrawingRect(const QString& fitMode, double sourceWidth, double sourceHeight, double canvasWidth,
                      double canvasHeight, double scale, QSize canvasPixels, QSize drawnPixels);

// The pixel scale of captures: the one given, else from "screenshotQuality" ("低" 1.5, else 2.0).
double capturePixelScale(std::optional<double> pixelScale);

// The pixel size a capture of a window of that many points asks for, for a canvas of thumbHeight
// and the fit mode ("switcher.imageFit" unless given).
PixelSize capturePixelSize(std::optional<double> pixelScale, double sourceWidth, double sourceHeight,
                           double thumbHeight, const QString& fitMode);
PixelSize capturePixelSize(std::optional<double> pixelScale, double sourceWidth, double sourceHeight,
                           double thumbHeight);

// The backing scale of the screen showing the panel, else the main screen's, else the first
// screen's, else 2.0.
double thumbnailBackingScale(const std::optional<screens::Screen>& panelScreen);

// A capture fitted to its card: source size from the card's window-server bounds (each side falling
// back to the picture's own), canvas 224 × thumbHeight at the scale, mode from "switcher.imageFit".
// The capture unchanged when fitting gives nothing.
QImage fitThumbnail(const QImage& image, const AXWindowInfo& card, double thumbHeight, double scale,
                    const QString& fitMode);
QImage fitThumbnail(const QImage& image, const AXWindowInfo& card, double thumbHeight, double scale);
// The window's size a card picture is fitted for: the card's window-server "Width" and "Height",
// each side the picture's own point size when missing or not finite.
QSizeF thumbnailSourceSize(const QImage& image, const AXWindowInfo& card);
// The card's window-server "Width" and "Height"; none when either is missing or not finite.
std::optional<QSizeF> windowServerSize(const AXWindowInfo& card);

// fitThumbnail pairwise, up to the shorter list; none stays none.
std::vector<std::optional<QImage>> fittedThumbnails(const std::vector<AXWindowInfo>& cards,
                                                    const std::vector<std::optional<QImage>>& images,
                                                    double thumbHeight, double scale);

// A picture that is already a card picture (a cache hit, a PNG read back) fitted again without
// drifting: its own content (the size left after trimming, in points) is the source, so a second fit
// gives the same picture in every mode.
QImage fitCachedThumbnail(const QImage& image, double thumbHeight, double scale, const QString& fitMode);
QImage fitCachedThumbnail(const QImage& image, double thumbHeight, double scale);

} // namespace velmor
