#include "ui-kit/AuroraBlobs.h"

#include "platform/graphics/RecycledImage.h"
#include "ui-kit/PaintScale.h"
#include "ui-kit/ViewAppearance.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmor {

namespace {

// How much of the blob's side its gradient reaches, and each blob's frame against the base side.
constexpr double kGradientReach = 0.51;
constexpr double kFrameFactors[] = {1.02, 0.98, 1.00};

// One pass of a box blur of radius r along rows (or columns) of premultiplied pixels; pixels beyond
// the edges count as transparent, so colour fades out at the picture's edges instead of smearing.
void boxBlurPass(QImage& image, int radius, bool horizontal)
{
    const int width = image.width(), height = image.height();
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const int window = 2 * radius + 1;
    // Dividing by the window as a multiplication: with sums below 256 windows, ⌊n × (⌊2³²/w⌋ + 1) / 2³²⌋
    // is ⌊n / w⌋ exactly for any window narrower than 4096 pixels.
    const uint64_t reciprocal = (uint64_t(1) << 32) / uint64_t(window) + 1;
    std::vector<uint32_t> line(size_t(length), 0);
    // The pixels through one pointer and the row stride: a scan line asked for per pixel costs more
    // than the blur's arithmetic.
    auto* const bits = reinterpret_cast<uint32_t*>(image.bits());
    const qsizetype stride = image.bytesPerLine() / qsizetype(sizeof(uint32_t));
    for (int l = 0; l < lines; ++l) {
        const auto pixel = [&](int i) -> uint32_t& { return horizontal ? bits[l * stride + i] : bits[i * stride + l]; };
        for (int i = 0; i < length; ++i) line[size_t(i)] = pixel(i);
        uint32_t sum[4] = {0, 0, 0, 0};
        const auto add = [&](uint32_t p, int sign) {
            for (int c = 0; c < 4; ++c) sum[c] += uint32_t(sign) * ((p >> (8 * c)) & 0xFF);
        };
        for (int i = 0; i <= std::min(radius, length - 1); ++i) add(line[size_t(i)], 1);
        for (int i = 0; i < length; ++i) {
            uint32_t out = 0;
            for (int c = 0; c < 4; ++c) out |= uint32_t(((sum[c] + uint32_t(window / 2)) * reciprocal) >> 32) << (8 * c);
            pixel(i) = out;
            const int entering = i + radius + 1, leaving = i - radius;
            if (entering < length) add(line[size_t(entering)], 1);
            if (leaving >= 0) add(line[size_t(leaving)], -1);
        }
    }
}

// A Gaussian blur of standard deviation sigma (pixels), as three box blurs in each direction.
void gaussianBlur(QImage& image, double sigma)
{
    if (sigma < 0.5) return;
    constexpr int passes = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / passes + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    const int lowerCount =
        int(std::lround((12 * sigma * sigma - passes * lower * lower - 4 * passes * lower - 3 * passes) / (-4.0 * lower - 4)));
    for (int pass = 0; pass < passes; ++pass) {
        const int radius = ((pass < lowerCount ? lower : upper) - 1) / 2;
        boxBlurPass(image, radius, true);
        boxBlurPass(image, radius, false);
    }
}

// Each channel of two premultiplied pixels mixed, `weight` of 256 going to b.
inline uint32_t mixPixels(uint32_t a, uint32_t b, uint32_t weight)
{
    const uint32_t keep = 256 - weight;
    const uint32_t low = (((a & 0xff00ff) * keep + (b & 0xff00ff) * weight) >> 8) & 0xff00ff;
    const uint32_t high = (((a >> 8) & 0xff00ff) * keep + ((b >> 8) & 0xff00ff) * weight) & 0xff00ff00;
    return low | high;
}

// mixPixels over whole rows, channel by channel: every product fits 16 bits (255 × 256), which lets
// the compiler mix many channels per instruction; the result is the same to the bit.
void mixRows(uint8_t* out, const uint8_t* a, const uint8_t* b, size_t channels, uint32_t weight)
{
    const auto take = uint16_t(weight), keep = uint16_t(256 - weight);
    for (size_t i = 0; i < channels; ++i) out[i] = uint8_t(uint16_t(uint16_t(a[i] * keep) + uint16_t(b[i] * take)) >> 8);
}

// Where one output pixel samples along an axis: the two source pixels and the second's weight.
struct Tap {
    int first = 0;
    int second = 0;
    uint32_t weight = 0;
};

// Output pixel i samples the source at (i + 0.5) × step + offset (pixel centres at half-integers),
// the edges repeating beyond the source.
std::vector<Tap> taps(int count, int length, double step, double offset)
{
    std::vector<Tap> out(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const double at = (i + 0.5) * step + offset - 0.5;
        const double whole = std::floor(at);
        const int index = int(whole);
        out[size_t(i)] = {std::clamp(index, 0, length - 1), std::clamp(index + 1, 0, length - 1),
                          uint32_t(std::lround((at - whole) * 256))};
    }
    return out;
}

// A bilinear enlargement of premultiplied (or opaque) pixels in two passes: each source row needed
// is stretched once, then every output row mixes two stretched rows.
QImage enlarge(const QImage& source, QSize pixels, double step, double offset, QImage::Format format)
{
    QImage out = graphics::makeRecycledImage(pixels, format);
    if (out.isNull() || source.isNull()) return out;
    const std::vector<Tap> across = taps(pixels.width(), source.width(), step, offset);
    const std::vector<Tap> down = taps(pixels.height(), source.height(), step, offset);
    const size_t width = size_t(pixels.width());
    std::vector<uint32_t> upper(width), lower(width);
    int upperRow = -1, lowerRow = -1;
    const auto stretch = [&](int row, std::vector<uint32_t>& into) {
        const auto* line = reinterpret_cast<const uint32_t*>(source.constScanLine(row));
        for (size_t x = 0; x < width; ++x) into[x] = mixPixels(line[across[x].first], line[across[x].second], across[x].weight);
    };
    for (int y = 0; y < pixels.height(); ++y) {
        const Tap& tap = down[size_t(y)];
        if (tap.first != upperRow && tap.first == lowerRow) {
            std::swap(upper, lower);
            std::swap(upperRow, lowerRow);
        }
        if (tap.first != upperRow) {
            stretch(tap.first, upper);
            upperRow = tap.first;
        }
        if (tap.second != lowerRow) {
            stretch(tap.second, lower);
            lowerRow = tap.second;
        }
        mixRows(reinterpret_cast<uint8_t*>(out.scanLine(y)), reinterpret_cast<const uint8_t*>(upper.data()),
                reinterpret_cast<const uint8_t*>(lower.data()), 4 * width, tap.weight);
    }
    return out;
}

} // namespace

AuroraBlobs::AuroraBlobs(double blobSide, double blurRadius, Anchors anchors, QWidget* parent)
    : QWidget(parent), side(blobSide), blur(blurRadius), anchorPoints(anchors)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    themeObservation = defaults::Observation(defaults::observe(kPanelBackgroundKey, [this] {
        followOpacity();
        update();
    }));
    new AppearanceObserver(*this, [this] { update(); });
}

AuroraBlobs::AuroraBlobs(double blobSide, double blurRadius, QWidget* parent)
    : AuroraBlobs(blobSide, blurRadius, Anchors{}, parent)
{
}

double AuroraBlobs::blobOpacity(screens::Appearance appearance) { return appearance == screens::Appearance::dark ? 0.24 : 0.46; }

std::vector<AuroraBlobs::Blob> AuroraBlobs::blobLayer(const std::vector<QColor>& colors, QSizeF size, double blobSide,
                                                      const Anchors& anchors, screens::Appearance appearance)
{
    const double opacity = blobOpacity(appearance);
    const QPointF points[] = {anchors.blueAnchor, anchors.cyanAnchor, anchors.purpleAnchor};
    std::vector<Blob> blobs;
    for (size_t i = 0; i < std::min<size_t>(colors.size(), 3); ++i) {
        QColor color = colors[i];
        color.setAlphaF(float(opacity));
        blobs.push_back(Blob{QPointF(size.width() * points[i].x(), size.height() * points[i].y()),
                             blobSide * kFrameFactors[i], kGradientReach * blobSide, color});
    }
    return blobs;
}

std::vector<AuroraBlobs::Blob> AuroraBlobs::currentBlobs() const
{
    const std::optional<PanelTheme> theme = fromRaw<PanelTheme>(storedPanelThemeRaw());
    if (!theme || *theme == PanelTheme::none) return {};
    return blobLayer(PanelThemes::gradientColors(*theme), QSizeF(size()), side, anchorPoints, effectiveAppearance(*this));
}

void AuroraBlobs::setBackdrop(std::optional<DynamicColor> color)
{
    if (color == backdrop) return;
    backdrop = std::move(color);
    followOpacity();
    update();
}

void AuroraBlobs::followOpacity()
{
    // Over a backdrop colour the picture fills the view wherever there are blobs; without them
    // nothing is drawn.
    setAttribute(Qt::WA_OpaquePaintEvent, backdrop && !currentBlobs().empty());
}

QImage AuroraBlobs::picture(double scale)
{
    PictureKey key{currentBlobs(), size(), scale, std::nullopt, blur};
    if (key.blobs.empty() || size().isEmpty()) return {};
    if (backdrop) key.backdrop = backdrop->resolved(effectiveAppearance(*this));
    if (cachedKey != key) {
        static std::optional<PictureKey> lastKey;
        static QImage lastPicture;
        if (lastKey != key) {
            lastPicture = render(key);
            lastKey = key;
        }
        cachedPicture = lastPicture;
        cachedKey = std::move(key);
    }
    return cachedPicture;
}

QImage AuroraBlobs::render(const PictureKey& key) const
{
    // Blurred at a reduced scale where the blur's deviation is about ten pixels: the blobs have no
    // detail finer than that, and the blur and the drawing cost a fraction.
    const double reduced = blur > 0 ? std::clamp(10.0 / blur, 1.0 / 16, 0.5) : key.scale;
    const double sigma = blur * reduced;
    const int margin = int(std::ceil(3 * sigma)) + 1;
    const QSize small(int(std::ceil(key.size.width() * reduced)) + 2 * margin,
                      int(std::ceil(key.size.height() * reduced)) + 2 * margin);
    QImage layer(small, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(margin, margin);
        painter.scale(reduced, reduced);
        for (const Blob& blob : key.blobs) {
            QRadialGradient gradient(blob.center, blob.gradientRadius);
            QColor clear = blob.color;
            clear.setAlpha(0);
            gradient.setColorAt(0, blob.color);
            gradient.setColorAt(1, clear);
            painter.fillRect(QRectF(blob.center - QPointF(blob.side / 2, blob.side / 2), QSizeF(blob.side, blob.side)), gradient);
        }
    }
    gaussianBlur(layer, sigma);
    if (key.backdrop) {
        QImage opaque(small, QImage::Format_RGB32);
        opaque.fill(*key.backdrop);
        QPainter painter(&opaque);
        painter.drawImage(0, 0, layer);
        painter.end();
        layer = std::move(opaque);
    }

    // Enlarged by hand: the painter's smooth scaling of a picture this large hands its rows to a
    // thread pool and still costs many times more. The small picture's pixel (margin, margin) is
    // the view's top-left corner.
    const QSize pixels(int(std::lround(key.size.width() * key.scale)), int(std::lround(key.size.height() * key.scale)));
    QImage out = enlarge(layer, pixels, reduced / key.scale, margin,
                         key.backdrop ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(key.scale);
    return out;
}

void AuroraBlobs::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QImage image = picture(paintScale(painter));
    if (!image.isNull()) painter.drawImage(QPointF(0, 0), image);
}

} // namespace velmor
