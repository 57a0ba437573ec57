// A window's picture through the window server's hardware capture, scaled down to the size a
// thumbnail needs: Lanczos at the highest quality, a bitmap redraw otherwise.

#include "inventory/SkyLight.h"

#include "platform/graphics/Lanczos.h"
#include "platform/graphics/Redraw.h"
#include "platform/windowserver/WindowServer.h"

#include <algorithm>
#include <cmath>

namespace velmor {

namespace ws = windowserver;

namespace {

constexpr uint8_t kHighestQuality = 2;

QImage normalised(const QImage& image)
{
    return image.format() == QImage::Format_ARGB32_Premultiplied
               ? image
               : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

uint32_t captureOptions(bool lightweight, uint8_t quality)
{
    return !lightweight && quality == kHighestQuality ? ws::kCaptureOptionsHighQuality : ws::kCaptureOptionsDefault;
}

} // namespace

std::optional<QImage> SkyLight::captureWindowImage(uint32_t wid, int width, int height, bool lightweight,
                                                   bool exactSize, uint8_t quality)
{
    const uint32_t options = captureOptions(lightweight, quality);
    const std::optional<std::vector<QImage>> images =
        onCGSQueue([&] { return ws::hwCaptureWindowList(mainConnection(), wid, options); });
    if (!images || images->empty() || images->front().isNull()) return std::nullopt;
    return scaledWindowImage(images->front(), width, height, exactSize, quality);
}

std::vector<std::optional<QImage>> SkyLight::captureWindowImages(const std::vector<uint32_t>& wids, bool lightweight,
                                                                  uint8_t quality)
{
    const uint32_t options = captureOptions(lightweight, quality);
    return onCGSQueue([&] { return ws::hwCaptureWindows(mainConnection(), wids, options); });
}

namespace {

// One side of the target: the scaled side, or the side asked for where the two lie within a pixel
// (the floor of a scale worked out from that very side can fall just short of it): a picture asked
// for at its card's size then has that size, and its fit has nothing left to resample. The scale
// that side is resampled at covers the source's whole side.
struct TargetSide {
    int pixels = 1;
    double scale = 1;
};

TargetSide targetSide(int source, double scale, int asked)
{
    const double scaled = scale * source;
    if (asked >= 1 && std::abs(scaled - asked) < 1.0) return {asked, double(asked) / source};
    return {std::max(1, int(std::floor(scaled))), scale};
}

} // namespace

// The target size: width below 1 keeps the capture as it is; with exact size (and a height) the
// picture is stretched to width × height; otherwise one scale keeps the aspect ratio, chosen so that
// the picture is at least as wide as asked and, with a height, at least as tall, each side the one
// asked for where it lands within a pixel of it. A capture is never enlarged.
std::optional<QImage> SkyLight::scaledWindowImage(const QImage& capture, int width, int height, bool exactSize,
                                                  uint8_t quality)
{
    const bool highest = quality == kHighestQuality;
    const graphics::Interpolation interpolation =
        highest ? graphics::Interpolation::high : graphics::Interpolation::medium;
    if (width < 1) return normalised(capture);
    if (exactSize && height >= 1) return graphics::redraw(capture, QSize(width, height), interpolation);

    double scale = double(width) / capture.width();
    if (height >= 1) scale = std::max(scale, double(height) / capture.height());
    if (scale >= 1.0) return normalised(capture);
    const TargetSide across = targetSide(capture.width(), scale, width);
    const TargetSide down = targetSide(capture.height(), scale, height);
    const QSize target(across.pixels, down.pixels);

    if (highest) {
        QImage scaled = graphics::lanczosResample(capture, target, across.scale, down.scale);
        if (!scaled.isNull()) return scaled;
    }
    return graphics::redraw(capture, target, interpolation);
}

} // namespace velmor
