#include "thumbnails/ImageFit.h"

#include "platform/graphics/StretchStage.h"
#include "platform/screens/Screens.h"
#include "platform/windowserver/Constants.h"
#include "services/SwitcherSettings.h"
#include "thumbnails/SwitcherThumbnailCache.h"

#include <QColorSpace>
#include <QSysInfo>

#include <algorithm>
#include <climits>
#include <cmath>

namespace velmor {

namespace {

constexpr int kAlphaOffset = 3;
constexpr int kTransparentAlpha = 16;
// A picture that covers the canvas may hold at most this many canvases' worth of pixels.
constexpr double kMaxCanvasesOfPixels = 16;

const QString kFill = QStringLiteral("fill");
const QString kCover = QStringLiteral("cover");
const QString kContain = QStringLiteral("contain");
const QString kNone = QStringLiteral("none");
const QString kScaleDown = QStringLiteral("scale-down");

// A pixel count from a double: at least 1, and never beyond what an int holds.
int pixels(double value)
{
    if (!(value >= 1)) return 1;
    return value >= double(INT_MAX / 4) ? INT_MAX / 4 : int(value);
}

double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

QSize canvasPixelSize(double canvasWidth, double canvasHeight, double scale)
{
    return QSize(pixels(std::ceil(canvasWidth * scale)), pixels(std::ceil(canvasHeight * scale)));
}

} // namespace

PixelSize fittedPixelSize(const QString& fitMode, double sourceWidth, double sourceHeight, double canvasWidth,
                          double canvasHeight, double scale)
{
    const double sw = std::max(finiteOr(sourceWidth, 1), 1.0);
    const double sh = std::max(finiteOr(sourceHeight, 1), 1.0);
    const double rx = canvasWidth / sw;
    const double ry = canvasHeight / sh;
    const bool covers = fitMode == kFill || fitMode == kCover;
    const double s = covers ? std::max(rx, ry) : std::min(rx, ry);
    double width = std::max(1.0, std::round(scale * std::max(1.0, std::round(sw * s))));
    double height = std::max(1.0, std::round(scale * std::max(1.0, std::round(sh * s))));

    // A sliver of a window would otherwise ask for a picture as long as the canvas is wide, times
    // its aspect: one factor for both sides keeps the aspect a capture service would letterbox.
    const bool fits = fitMode == kContain || fitMode == kNone || fitMode == kScaleDown;
    const QSize canvas = canvasPixelSize(canvasWidth, canvasHeight, scale);
    const double limit = kMaxCanvasesOfPixels * double(canvas.width()) * double(canvas.height());
    if (!fits && width * height > limit) {
        const double k = std::sqrt(limit / (width * height));
        width = std::max(1.0, std::floor(width * k));
        height = std::max(1.0, std::floor(height * k));
    }
    return {pixels(width), pixels(height)};
}

ContentBox contentBoundingBox(const uchar* bytes, int width, int height, qsizetype bytesPerRow, int bytesPerPixel,
                              int channelOffset, int threshold)
{
    if (!bytes || width <= 0 || height <= 0 || bytesPerRow <= 0 || bytesPerPixel <= 0 || channelOffset < 0 ||
        channelOffset >= bytesPerPixel)
        return {};
    if (int64_t(bytesPerPixel) * int64_t(width) > int64_t(bytesPerRow)) return {};
    ContentBox box;
    box.minX = width;
    box.maxX = -1;
    // Whole 32-bit pixels with the channel in their top byte (little-endian BGRA alpha): one unsigned
    // compare per pixel, eight at a time, so a picture that shows little is still read quickly.
    const bool wholePixels = bytesPerPixel == 4 && channelOffset == 3 && threshold >= 0 && threshold <= 255 &&
                             bytesPerRow % 4 == 0 &&
                             reinterpret_cast<uintptr_t>(bytes) % alignof(uint32_t) == 0 &&
                             QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    const uint32_t limit = wholePixels ? (uint32_t(threshold) << 24) | 0xFFFFFFu : 0;
    for (int y = 0; y < height; ++y) {
        const uchar* rowStart = bytes + qsizetype(y) * bytesPerRow;
        const auto* pixels = reinterpret_cast<const uint32_t*>(rowStart);
        const uchar* channel = rowStart + channelOffset;
        auto shows = [&](int x) {
            return wholePixels ? pixels[x] > limit : channel[qsizetype(x) * bytesPerPixel] > threshold;
        };
        // From each end inwards: a row that shows at its edges costs two reads.
        int left = 0;
        if (wholePixels) {
            for (; left + 8 <= width; left += 8) {
                bool any = false;
                for (int k = 0; k < 8; ++k) any |= pixels[left + k] > limit;
                if (any) break;
            }
        }
        while (left < width && !shows(left)) ++left;
        if (left == width) continue;
        int right = width - 1;
        while (right > left && !shows(right)) --right;
        if (!box.found) box.minY = y;
        box.found = true;
        box.maxY = y;
        box.minX = std::min(box.minX, left);
        box.maxX = std::max(box.maxX, right);
    }
    if (!box.found) return {};
    return box;
}

namespace {

// What trimming keeps of the picture: all of it, or the content box; none when nothing shows.
std::optional<QRect> keptRect(const QImage& image)
{
    if (image.isNull() || image.depth() < 32) return image.rect();
    // Alpha is read at byte 3 of premultiplied BGRA; other layouts (an opaque one whose fourth byte
    // is not alpha) are brought to it first.
    const QImage bgra = image.format() == QImage::Format_ARGB32_Premultiplied
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const ContentBox box =
        contentBoundingBox(bgra.constBits(), bgra.width(), bgra.height(), bgra.bytesPerLine(), 4, kAlphaOffset,
                           kTransparentAlpha);
    if (!box.found) return std::nullopt;
    const QRect content(box.minX, box.minY, box.maxX - box.minX + 1, box.maxY - box.minY + 1);
    // A crop never removes half of a side or more.
    if (content.width() < bgra.width() / 2 || content.height() < bgra.height() / 2) return image.rect();
    return content;
}

} // namespace

std::optional<QImage> trimTransparentBorders(const QImage& image)
{
    const std::optional<QRect> kept = keptRect(image);
    if (!kept) return std::nullopt;
    if (*kept == image.rect()) return image;
    const QImage bgra = image.format() == QImage::Format_ARGB32_Premultiplied
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage crop = bgra.copy(*kept);
    if (crop.isNull()) return image;
    return crop;
}

std::optional<QImage> resizedImage(const QImage& image, int width, int height)
{
    if (image.width() == width && image.height() == height) return image;
    if (width < 1 || height < 1) return std::nullopt;
    const graphics::StretchStage across = graphics::StretchStage::resize(image.width(), width);
    const graphics::StretchStage down = graphics::StretchStage::resize(image.height(), height);
    return graphics::stretchImage(image, image.rect(), {&across, 1}, {&down, 1});
}

namespace {

// The first step's size: the whole multiple of the target nearest the picture's own size; none
// when it would not fit an int.
std::optional<QSize> wholeMultipleOfTarget(QSize picture, int width, int height)
{
    const double ratio = std::min(double(picture.width()) / width, double(picture.height()) / height);
    const double k = std::max(1.0, std::round(ratio));
    if (double(width) * k > INT_MAX / 4 || double(height) * k > INT_MAX / 4) return std::nullopt;
    return QSize(int(width * k), int(height * k));
}

} // namespace

std::optional<QImage> downscaleInTwoSteps(const QImage& image, int width, int height)
{
    if (width < 1 || height < 1 || image.isNull()) return std::nullopt;
    QImage first = image;
    if (const std::optional<QSize> multiple = wholeMultipleOfTarget(image.size(), width, height)) {
        if (auto step = resizedImage(image, multiple->width(), multiple->height())) first = *step;
    }
    return resizedImage(first, width, height);
}

QRectF fitDrawingRect(const QString& fitMode, double sourceWidth, double sourceHeight, double canvasWidth,
                      double canvasHeight, double scale, QSize canvasPixels, QSize drawnPixels)
{
    const double cw = canvasPixels.width();
    const double ch = canvasPixels.height();
    auto centred = [&](double w, double h) { return QRectF((cw - w) * 0.5, (ch - h) * 0.5, w, h); };
    if (fitMode == kFill) return QRectF(0, 0, cw, ch);
    if (fitMode == kNone) return centred(sourceWidth * scale, sourceHeight * scale);
    if (fitMode == kScaleDown) {
        const double rx = sourceWidth >= 1 ? canvasWidth / sourceWidth : canvasWidth;
        const double ry = sourceHeight >= 1 ? canvasHeight / sourceHeight : canvasHeight;
        const double f = std::min({1.0, rx, ry});
        return centred(sourceWidth * f * scale, sourceHeight * f * scale);
    }
    const double dw = drawnPixels.width();
    const double dh = drawnPixels.height();
    const double rx = cw / std::max(dw, 1.0);
    const double ry = ch / std::max(dh, 1.0);
    // "contain" fits the picture inside the canvas; "cover" and any other mode cover it.
    const double f = fitMode == kContain ? std::min(rx, ry) : std::max(rx, ry);
    return centred(dw * f, dh * f);
}

std::optional<QImage> fitImage(const QImage& image, const QString& fitMode, double sourceWidth, double sourceHeight,
                               double canvasWidth, double canvasHeight, double scale)
{
    // The trim, the two downscale steps and the drawing onto the canvas are one chain of stretches
    // per axis, run as one: the picture is read once, no picture in between is made, and the
    // trimmed part is read where it lies.
    const std::optional<QRect> kept = keptRect(image);
    if (!kept) return std::nullopt;
    const QSize trimmed = kept->size();
    const PixelSize target = fittedPixelSize(fitMode, sourceWidth, sourceHeight, canvasWidth, canvasHeight, scale);
    std::vector<graphics::StretchStage> across;
    std::vector<graphics::StretchStage> down;
    auto resize = [&](QSize from, QSize to) {
        // A step to the size the picture already has leaves it as it is.
        if (from == to) return;
        across.push_back(graphics::StretchStage::resize(from.width(), to.width()));
        down.push_back(graphics::StretchStage::resize(from.height(), to.height()));
    };
    QSize drawn = trimmed;
    if (const std::optional<QSize> multiple = wholeMultipleOfTarget(trimmed, target.width, target.height)) {
        resize(drawn, *multiple);
        drawn = *multiple;
    }
    resize(drawn, QSize(target.width, target.height));
    drawn = QSize(target.width, target.height);

    const QSize canvasPixels = canvasPixelSize(canvasWidth, canvasHeight, scale);
    const QRectF rect = fitDrawingRect(fitMode, sourceWidth, sourceHeight, canvasWidth, canvasHeight, scale,
                                       canvasPixels, drawn);
    across.push_back({drawn.width(), canvasPixels.width(), rect.x(), rect.width()});
    down.push_back({drawn.height(), canvasPixels.height(), rect.y(), rect.height()});
    std::optional<QImage> canvas;
    if (rect.isValid() && std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.right()) &&
        std::isfinite(rect.bottom())) {
        canvas = graphics::stretchImage(image, *kept, across, down);
    } else {
        // Nothing to draw (a window of no size): the canvas stays clear.
        canvas = QImage(canvasPixels, QImage::Format_ARGB32_Premultiplied);
        if (!canvas->isNull()) canvas->fill(Qt::transparent);
    }
    if (!canvas || canvas->isNull()) return std::nullopt;
    if (image.colorSpace().isValid()) canvas->setColorSpace(image.colorSpace());
    canvas->setDevicePixelRatio(scale > 0 ? scale : 1.0);
    // The fit shows what the picture showed: the live refresh compares their window against it.
    if (const std::optional<uint64_t> generation = SwitcherThumbnailCache::contentGeneration(image))
        SwitcherThumbnailCache::markContentGeneration(*canvas, generation);
    return canvas;
}

double capturePixelScale(std::optional<double> pixelScale)
{
    if (pixelScale) return *pixelScale;
    const QString quality = SwitcherSettings::screenshotQuality();
    return quality == u"高" || quality == u"中" ? 2.0 : 1.5;
}

PixelSize capturePixelSize(std::optional<double> pixelScale, double sourceWidth, double sourceHeight,
                           double thumbHeight, const QString& fitMode)
{
    const double scale = capturePixelScale(pixelScale);
    if (sourceWidth > 0 && sourceHeight > 0 && std::isfinite(sourceWidth) && std::isfinite(sourceHeight))
        return fittedPixelSize(fitMode, sourceWidth, sourceHeight, thumbnailCanvasWidth, thumbHeight, scale);
    return {pixels(std::trunc(scale * thumbnailCanvasWidth)), pixels(std::trunc(scale * thumbHeight))};
}

PixelSize capturePixelSize(std::optional<double> pixelScale, double sourceWidth, double sourceHeight,
                           double thumbHeight)
{
    return capturePixelSize(pixelScale, sourceWidth, sourceHeight, thumbHeight, SwitcherSettings::imageFit());
}

double thumbnailBackingScale(const std::optional<screens::Screen>& panelScreen)
{
    if (panelScreen) return panelScreen->backingScaleFactor;
    if (const std::optional<screens::Screen> main = screens::mainScreen()) return main->backingScaleFactor;
    const std::vector<screens::Screen> all = screens::screens();
    return all.empty() ? 2.0 : all.front().backingScaleFactor;
}

namespace {

std::optional<double> boundsSide(const std::map<QString, double>& bounds, const QString& name)
{
    const auto it = bounds.find(name);
    return it != bounds.end() && std::isfinite(it->second) ? std::optional<double>(it->second) : std::nullopt;
}

} // namespace

QSizeF thumbnailSourceSize(const QImage& image, const AXWindowInfo& card)
{
    const QSizeF own = image.deviceIndependentSize();
    const std::map<QString, double> bounds = SwitcherThumbnailCache::windowBounds(card);
    return QSizeF(boundsSide(bounds, windowserver::kCGWindowBoundsWidth).value_or(own.width()),
                  boundsSide(bounds, windowserver::kCGWindowBoundsHeight).value_or(own.height()));
}

std::optional<QSizeF> windowServerSize(const AXWindowInfo& card)
{
    const std::map<QString, double> bounds = SwitcherThumbnailCache::windowBounds(card);
    const std::optional<double> width = boundsSide(bounds, windowserver::kCGWindowBoundsWidth);
    const std::optional<double> height = boundsSide(bounds, windowserver::kCGWindowBoundsHeight);
    if (!width || !height) return std::nullopt;
    return QSizeF(*width, *height);
}

QImage fitThumbnail(const QImage& image, const AXWindowInfo& card, double thumbHeight, double scale,
                    const QString& fitMode)
{
    if (image.isNull()) return image;
    const QSizeF source = thumbnailSourceSize(image, card);
    return fitImage(image, fitMode, source.width(), source.height(), thumbnailCanvasWidth, thumbHeight, scale)
        .value_or(image);
}

QImage fitThumbnail(const QImage& image, const AXWindowInfo& card, double thumbHeight, double scale)
{
    return fitThumbnail(image, card, thumbHeight, scale, SwitcherSettings::imageFit());
}

std::vector<std::optional<QImage>> fittedThumbnails(const std::vector<AXWindowInfo>& cards,
                                                    const std::vector<std::optional<QImage>>& images,
                                                    double thumbHeight, double scale)
{
    const size_t n = std::min(cards.size(), images.size());
    std::vector<std::optional<QImage>> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i)
        out.push_back(images[i] ? std::optional<QImage>(fitThumbnail(*images[i], cards[i], thumbHeight, scale))
                                : std::nullopt);
    return out;
}

QImage fitCachedThumbnail(const QImage& image, double thumbHeight, double scale, const QString& fitMode)
{
    if (image.isNull() || !(scale > 0)) return image;
    const std::optional<QRect> content = keptRect(image);
    if (!content) return image;
    const double sourceWidth = content->width() / scale;
    const double sourceHeight = content->height() / scale;
    // A picture of this canvas whose content already sits where the fit would draw it: fitting would
    // only resample it, and pictures drawn at another size than their downscale ("none",
    // "scale-down") would blur a little more at every session.
    const QSize canvasPixels = canvasPixelSize(thumbnailCanvasWidth, thumbHeight, scale);
    if (image.size() == canvasPixels) {
        const PixelSize drawn =
            fittedPixelSize(fitMode, sourceWidth, sourceHeight, thumbnailCanvasWidth, thumbHeight, scale);
        const QRectF rect = fitDrawingRect(fitMode, sourceWidth, sourceHeight, thumbnailCanvasWidth, thumbHeight,
                                           scale, canvasPixels, QSize(drawn.width, drawn.height));
        const QRectF at(*content);
        auto near = [](double a, double b) { return std::abs(a - b) < 1e-6; };
        if (near(rect.x(), at.x()) && near(rect.y(), at.y()) && near(rect.width(), at.width()) &&
            near(rect.height(), at.height())) {
            QImage same = image;
            same.setDevicePixelRatio(scale);
            return same;
        }
    }
    return fitImage(image, fitMode, sourceWidth, sourceHeight, thumbnailCanvasWidth, thumbHeight, scale)
        .value_or(image);
}

QImage fitCachedThumbnail(const QImage& image, double thumbHeight, double scale)
{
    return fitCachedThumbnail(image, thumbHeight, scale, SwitcherSettings::imageFit());
}

} // namespace velmor
