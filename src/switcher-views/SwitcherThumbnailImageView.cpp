#include "switcher-views/SwitcherThumbnailImageView.h"

#include "platform/screens/SystemSymbols.h"
#include "services/Localization.h"
#include "ui-kit/AppFont.h"
#include "ui-kit/ContinuousCorners.h"
#include "ui-kit/RoundedCornerCut.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <unordered_map>

namespace velmor {

namespace {

constexpr screens::TimingCurve kEaseOut{0, 0, 0.58, 1};
constexpr double kPlaceholderSymbolSize = 20;
constexpr double kPlaceholderTextSize = 10;
constexpr double kPlaceholderSpacing = 8;

// How far a continuous corner leaves the straight edges, in radii, with room for antialiasing.
constexpr double kContinuousCornerReach = 1.6;

// Where `frame` lies on the device when the painter maps it one picture pixel to one device pixel,
// whatever its phase; none otherwise.
std::optional<QPointF> pixelSizedCorner(const QPainter& painter, const QRectF& frame, const QImage& image)
{
    const QTransform& device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale || device.m11() <= 0 || device.m22() != device.m11()) return std::nullopt;
    const QRectF pixels = device.mapRect(frame);
    if (std::abs(pixels.width() - image.width()) > 1e-6 || std::abs(pixels.height() - image.height()) > 1e-6)
        return std::nullopt;
    return pixels.topLeft();
}

// Quarter pixels, as the layer pictures keep their phase.
constexpr double kPhaseSteps = 4;

// Whether a device point lies a whole number of quarter pixels off whole pixels, as card frames do;
// a picture anywhere else goes through the painter as it comes.
bool onQuarterPixels(QPointF corner)
{
    const auto quarter = [](double v) { return std::abs(v * kPhaseSteps - std::round(v * kPhaseSteps)) < 1e-6; };
    return quarter(corner.x()) && quarter(corner.y());
}

// The coverage of a picture's rounded shape in its four corner squares of `side` pixels, packed two by
// two: it depends on the picture's size alone, so every picture of that size shares it.
QImage cornerMasks(QSize size, int side, double radiusPixels)
{
    const QRect pixels(QPoint(0, 0), size);
    return roundedCornerCoverage(continuousRoundedRect(QRectF(pixels), radiusPixels), QTransform(), pixels, side);
}

// The side of the corner squares a picture drawn pixel for pixel at `scale` takes from its rounded
// corners: the rows and columns between them come straight from the picture.
int cornerSide(QSize size, double scale)
{
    const double radius = SwitcherThumbnailImageView::kCornerRadius * scale;
    return std::min({int(std::ceil(kContinuousCornerReach * radius)) + 1, size.width() / 2, size.height() / 2});
}

// Whether every pixel of a picture is opaque. Pictures of windows mostly are, and they are drawn
// session after session: each picture is looked at once, the answer kept by its cache key (a picture
// drawn on gets a new one).
bool everyPixelOpaque(const QImage& image)
{
    if (!image.hasAlphaChannel()) return true;
    const QImage::Format format = image.format();
    if (format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_ARGB32) return false;
    static thread_local std::unordered_map<qint64, bool> known; // one per painting thread
    if (const auto it = known.find(image.cacheKey()); it != known.end()) return it->second;
    bool opaque = true;
    const int width = image.width(), height = image.height();
    for (int y = 0; y < height && opaque; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        uint32_t all = 0xFF000000u;
        for (int x = 0; x < width; ++x) all &= row[x];
        opaque = (all >> 24) == 0xFF;
    }
    constexpr size_t kKnownPictures = 512;
    if (known.size() >= kKnownPictures) known.clear();
    known.emplace(image.cacheKey(), opaque);
    return opaque;
}

// The picture's four corner squares of `side` pixels, each cut to the rounded shape, packed two by
// two in one picture.
QImage roundedCorners(const QImage& image, int side, const QImage& masks)
{
    QImage corners(2 * side, 2 * side, QImage::Format_ARGB32_Premultiplied);
    if (corners.isNull() || masks.isNull()) return corners;
    corners.fill(Qt::transparent);
    QPainter painter(&corners);
    for (int q = 0; q < 4; ++q) {
        const QPoint from((q % 2) * (image.width() - side), (q / 2) * (image.height() - side));
        const QRectF to((q % 2) * side, (q / 2) * side, side, side);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(to, image, QRectF(QPointF(from), QSizeF(side, side)));
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawImage(to, masks, to);
    }
    return corners;
}

// A picture made for this card at this scale goes onto the device as it is: the inside straight from
// the picture, only the four corners from a small picture cut to the rounded shape. Nothing of the
// picture is copied or filtered on the way. The corners are kept with the small layers every card
// shares, not with the view: a window's fitted picture outlives its card views, and a new panel shows
// the same pictures again.
void drawPixelForPixel(QPainter& painter, const QRect& pixels, const QImage& image)
{
    SwitcherPictureCache& pictures = SwitcherPictureCache::shared();
    const double scale = painter.deviceTransform().m11();
    const double radius = SwitcherThumbnailImageView::kCornerRadius * scale;
    const int w = image.width(), h = image.height();
    const int side = cornerSide(image.size(), scale);
    const QImage corners = pictures.picture({QStringLiteral("thumbnail corners"), {image.cacheKey(), side, keyValue(radius)}}, [&] {
        const QImage masks = pictures.picture({QStringLiteral("thumbnail corner masks"), {w, h, side, keyValue(radius)}},
                                              [&] { return cornerMasks(image.size(), side, radius); });
        return roundedCorners(image, side, masks);
    });
    const QTransform toPoints = painter.deviceTransform().inverted();
    const auto blit = [&](const QImage& from, const QRect& source, QPoint at) {
        if (source.isEmpty()) return;
        painter.drawImage(QRectF(toPoints.map(QPointF(pixels.topLeft() + at)), QSizeF(source.size()) / scale), from,
                          QRectF(source));
    };
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    blit(image, QRect(side, 0, w - 2 * side, h), QPoint(side, 0));
    blit(image, QRect(0, side, side, h - 2 * side), QPoint(0, side));
    blit(image, QRect(w - side, side, side, h - 2 * side), QPoint(w - side, side));
    if (!corners.isNull()) {
        for (int q = 0; q < 4; ++q)
            blit(corners, QRect((q % 2) * side, (q / 2) * side, side, side), QPoint((q % 2) * (w - side), (q / 2) * (h - side)));
    }
    painter.restore();
}

// Rows `rows` of a picture as large on the device as its frame, with the frame off whole device
// pixels: the painter draws such a picture unfiltered on the whole pixels nearest the frame's corner
// and keeps of each pixel the share the rounded shape (at the frame's own phase) covers. That is the
// picture times that coverage, made in one pass instead of a clipped draw through the painter's
// masked path.
QImage coveredRows(const QImage& image, const QImage& coverage, int firstRow, int rowCount)
{
    const int width = image.width();
    QImage covered(width, rowCount, QImage::Format_ARGB32_Premultiplied);
    if (covered.isNull()) return covered;
    // Each channel times the coverage over 255, rounded as the painter rounds it.
    const auto times = [](uint pixel, uint share) {
        uint rb = (pixel & 0xff00ff) * share;
        rb = ((rb + ((rb >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
        uint ag = ((pixel >> 8) & 0xff00ff) * share;
        ag = (ag + ((ag >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
        return rb | ag;
    };
    for (int y = 0; y < rowCount; ++y) {
        const auto* from = reinterpret_cast<const uint*>(image.constScanLine(firstRow + y));
        const auto* share = reinterpret_cast<const uint*>(coverage.constScanLine(firstRow + y));
        auto* to = reinterpret_cast<uint*>(covered.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const uint c = qAlpha(share[x]);
            to[x] = c == 255 ? from[x] : c == 0 ? 0 : times(from[x], c);
        }
    }
    return covered;
}

// Whether the shape covers a row of the coverage whole.
bool coversRow(const QImage& coverage, int y)
{
    const auto* share = reinterpret_cast<const uint*>(coverage.constScanLine(y));
    return std::all_of(share, share + coverage.width(), [](uint c) { return qAlpha(c) == 255; });
}

// Draws a picture on whole device pixels at `whole`, times its coverage: the rows between the
// corners that the shape covers whole (all of them when the frame's sides lie on whole pixels) come
// straight from the picture, only the bands above and below them from covered copies, which are
// kept in `pictures` with the view.
void drawCovered(QPainter& painter, QPoint whole, const QImage& picture, const QImage& coverage,
                 SwitcherPictureCache& pictures, const SwitcherPictureCache::Key& key)
{
    const QImage image = picture.format() == QImage::Format_ARGB32_Premultiplied
                             ? picture
                             : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || coverage.size() != image.size()) return;
    const int h = image.height();
    int top = 0, bottom = h;
    while (top < h && !coversRow(coverage, top)) ++top;
    while (bottom > top && !coversRow(coverage, bottom - 1)) --bottom;
    const QTransform toPoints = painter.deviceTransform().inverted();
    const auto band = [&](const char* name, int first, int count) {
        if (count <= 0) return;
        SwitcherPictureCache::Key bandKey = key;
        bandKey.kind += QLatin1String(name);
        painter.drawImage(toPoints.map(QPointF(whole + QPoint(0, first))),
                          pictures.picture(bandKey, [&] { return coveredRows(image, coverage, first, count); }));
    };
    band(" above", 0, top);
    if (bottom > top)
        painter.drawImage(toPoints.map(QPointF(whole + QPoint(0, top))), image, QRectF(0, top, image.width(), bottom - top));
    band(" below", bottom, h - bottom);
}

// The share of each pixel of a picture of `size` pixels that its rounded shape covers when the shape
// lies `phase` pixels off them, as the painter's clipped draw gives it (the alpha of an opaque white
// picture drawn that way); it depends on the size, the phase and the radius alone.
QImage phaseCoverage(QSize size, QPointF phase, double radiusPixels)
{
    // Drawn a pixel in from the picture's corner: the painter rounds a corner half a pixel before
    // the origin otherwise than one after it, and the frames this stands for lie after it.
    QImage coverage(size + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
    QImage white(size, QImage::Format_ARGB32_Premultiplied);
    if (coverage.isNull() || white.isNull()) return QImage();
    coverage.fill(Qt::transparent);
    white.fill(Qt::white);
    const QRectF frame(QPointF(1, 1) + phase, QSizeF(size));
    {
        QPainter painter(&coverage);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.setClipPath(continuousRoundedRect(frame, radiusPixels), Qt::IntersectClip);
        painter.drawImage(frame, white, QRectF(white.rect()));
    }
    return coverage.copy(QRect(QPoint(1, 1), size));
}

// How a picture lands on the device in its frame.
struct Placement {
    enum class Kind {
        pixelForPixel, // on whole pixels at `whole`
        covered,       // on whole pixels at `whole`, times the coverage of the shape `off` pixels off them
        stretched,     // through the painter
    };
    Kind kind = Kind::stretched;
    QPoint whole;
    QPointF off;
};

Placement placement(const QPainter& painter, const QRectF& frame, const QImage& image)
{
    const std::optional<QPointF> corner = pixelSizedCorner(painter, frame, image);
    if (!corner) return {};
    // The whole pixels the painter draws such a picture on when it only translates: the frame's
    // corner rounded half up (one that scales filters the picture instead).
    const QPoint whole(int(std::floor(corner->x() + 0.5)), int(std::floor(corner->y() + 0.5)));
    const QPointF off = *corner - QPointF(whole);
    if (off.manhattanLength() < 1e-6) return {Placement::Kind::pixelForPixel, whole, QPointF()};
    if (onQuarterPixels(off) && painter.deviceTransform().type() <= QTransform::TxTranslate)
        return {Placement::Kind::covered, whole, off};
    return {};
}

// The share of each pixel a picture placed off whole pixels keeps: its rounded shape's coverage.
QImage placedCoverage(const QImage& image, const Placement& placed)
{
    const double radius = SwitcherThumbnailImageView::kCornerRadius;
    return SwitcherPictureCache::shared().picture(
        {QStringLiteral("thumbnail phase coverage"),
         {image.width(), image.height(), std::llround(placed.off.x() * kPhaseSteps),
          std::llround(placed.off.y() * kPhaseSteps), keyValue(radius)}},
        [&] { return phaseCoverage(image.size(), placed.off, radius); });
}

// The pixels of a coverage that its shape covers whole, as one rectangle: the columns whole in the
// middle row, and the rows whole at both of those columns. The shape is convex, so every pixel
// between two it covers whole is covered whole too.
QRect wholeCoverage(const QImage& coverage)
{
    const auto whole = [&](int x, int y) {
        return qAlpha(reinterpret_cast<const QRgb*>(coverage.constScanLine(y))[x]) == 255;
    };
    const int w = coverage.width(), h = coverage.height(), middle = h / 2;
    if (w <= 0 || h <= 0) return {};
    int left = 0, right = w - 1;
    while (left <= right && !whole(left, middle)) ++left;
    while (right >= left && !whole(right, middle)) --right;
    if (left > right) return {};
    int top = 0, bottom = h - 1;
    while (top <= bottom && !(whole(left, top) && whole(right, top))) ++top;
    while (bottom >= top && !(whole(left, bottom) && whole(right, bottom))) --bottom;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// A picture stretched over `frame` inside its rounded corners, made once per picture and size;
// a picture fitted to the card at this scale is drawn as it is.
void drawStretched(QPainter& painter, const QRectF& frame, const QImage& image, double opacity,
                   SwitcherPictureCache& pictures)
{
    if (opacity <= 0 || image.isNull()) return;
    const double base = painter.opacity();
    painter.setOpacity(base * opacity);
    const Placement placed = placement(painter, frame, image);
    if (placed.kind == Placement::Kind::pixelForPixel) {
        drawPixelForPixel(painter, QRect(placed.whole, image.size()), image);
        painter.setOpacity(base);
        return;
    }
    if (placed.kind == Placement::Kind::covered) {
        drawCovered(painter, placed.whole, image, placedCoverage(image, placed), pictures,
                    {QStringLiteral("thumbnail phase"),
                     {image.cacheKey(), std::llround(placed.off.x() * kPhaseSteps), std::llround(placed.off.y() * kPhaseSteps)}});
        painter.setOpacity(base);
        return;
    }
    pictures.draw(painter, frame, {QStringLiteral("thumbnail"), {image.cacheKey(), keyValue(frame.width()), keyValue(frame.height())}},
                  [&](QPainter& p) {
                      p.setRenderHint(QPainter::SmoothPixmapTransform);
                      p.setClipPath(continuousRoundedRect(frame, SwitcherThumbnailImageView::kCornerRadius), Qt::IntersectClip);
                      p.drawImage(frame, image, QRectF(QPointF(0, 0), QSizeF(image.size())));
                  });
    painter.setOpacity(base);
}

} // namespace

double SwitcherThumbnailImageView::State::incomingOpacityAt(double uptime) const
{
    return incomingAnimation ? incomingAnimation->valueAt(uptime) : incomingOpacity;
}

void SwitcherThumbnailImageView::State::crossFade(std::optional<QImage> to, std::optional<QImage> from)
{
    const int generation = ++transitionGeneration;
    showsOutgoingPlaceholder = !from.has_value();
    outgoingImage = std::move(from);
    displayedImage = std::move(to);
    const double now = dispatch::uptime();
    incomingAnimation = screens::AlphaAnimation{0, 1, now, kFadeDuration, kEaseOut};
    incomingOpacity = 1;
    if (!fadeLink) {
        fadeLink = std::make_unique<dispatch::DisplayLink>(60, [weak = weak_from_this()](dispatch::Seconds) {
            if (const auto self = weak.lock()) self->fadeFrame();
        });
    }
    dispatch::main().asyncAfter(kFadeEndDelay, [weak = weak_from_this(), generation] {
        if (const auto self = weak.lock()) self->endFade(generation);
    });
    if (needsDisplay) needsDisplay();
}

void SwitcherThumbnailImageView::State::fadeFrame()
{
    if (needsDisplay) needsDisplay();
    if (!incomingAnimation || incomingAnimation->isFinished(dispatch::uptime())) {
        incomingAnimation.reset();
        fadeLink.reset();
    }
}

void SwitcherThumbnailImageView::State::endFade(int generation)
{
    assert(dispatch::isMainThread());
    if (generation != transitionGeneration) return;
    outgoingImage.reset();
    showsOutgoingPlaceholder = false;
    incomingAnimation.reset();
    fadeLink.reset();
    if (needsDisplay) needsDisplay();
}

std::shared_ptr<SwitcherThumbnailImageView::State> SwitcherThumbnailImageView::makeState() const
{
    auto state = std::make_shared<State>();
    state->displayedImage = image;
    return state;
}

void SwitcherThumbnailImageView::imageChanged(State& state) const
{
    assert(dispatch::isMainThread());
    if (state.isFading()) {
        // The new picture takes the incoming layer's place; the running fade goes on.
        state.displayedImage = image;
        return;
    }
    if (!image) {
        state.displayedImage.reset();
        return;
    }
    if (fadeCoordinator) {
        if (fadeCoordinator->sourceFadeClaimed) {
            state.displayedImage = image;
            return;
        }
        fadeCoordinator->sourceFadeClaimed = true;
    } else if (state.didPerformSourceFade) {
        state.displayedImage = image;
        return;
    }
    state.didPerformSourceFade = true;
    state.crossFade(image, state.displayedImage);
}

void SwitcherThumbnailImageView::appeared(State& state) const
{
    assert(dispatch::isMainThread());
    if (!state.displayedImage || !fadeCoordinator || fadeCoordinator->sourceFadeClaimed) return;
    fadeCoordinator->sourceFadeClaimed = true;
    state.didPerformSourceFade = true;
    state.crossFade(state.displayedImage, std::nullopt);
}

void SwitcherThumbnailImageView::paint(QPainter& painter, const QRectF& frame, const State& state, double uptime) const
{
    const double incoming = state.incomingOpacityAt(uptime);
    const double base = painter.opacity();
    const auto placeholder = [&](double opacity) {
        painter.setOpacity(base * opacity);
        // Only the symbol and the text are kept: a picture of the whole, mostly empty frame for each
        // pixel phase the cards take would hold megabytes.
        SwitcherPictureCache::shared().draw(
            painter, placeholderBounds(frame),
            {QStringLiteral("placeholder ") + L(QStringLiteral("无预览")), {keyValue(frame.width()), keyValue(frame.height()), keyValue(placeholderColor)}},
            [&](QPainter& p) { paintPlaceholder(p, frame, placeholderColor); });
        painter.setOpacity(base);
    };
    if (state.outgoingImage) drawStretched(painter, frame, *state.outgoingImage, 1 - incoming, state.pictures);
    else if (state.showsOutgoingPlaceholder && incoming < 1) placeholder(1 - incoming);
    if (state.displayedImage) drawStretched(painter, frame, *state.displayedImage, incoming, state.pictures);
    else placeholder(1);
}

std::optional<QRect> SwitcherThumbnailImageView::opaquePixels(const QPainter& painter, const QRectF& frame,
                                                             const State& state, double uptime) const
{
    // Where the painter records the drawing for a later rasterisation (elsewhere), leaving out the
    // hidden plate saves nothing here, and a look at a new picture would cost this thread a pass
    // over it.
    const QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return std::nullopt;
    if (!state.displayedImage || state.displayedImage->isNull() || painter.opacity() < 1 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || state.incomingOpacityAt(uptime) < 1)
        return std::nullopt;
    const QImage& image = *state.displayedImage;
    const Placement placed = placement(painter, frame, image);
    if (placed.kind == Placement::Kind::stretched || !everyPixelOpaque(image)) return std::nullopt;
    if (placed.kind == Placement::Kind::pixelForPixel) {
        // The rows between the corner squares come straight from the picture, edge to edge.
        const int side = cornerSide(image.size(), painter.deviceTransform().m11());
        if (image.height() <= 2 * side) return std::nullopt;
        return QRect(placed.whole + QPoint(0, side), QSize(image.width(), image.height() - 2 * side));
    }
    const QRect inside = wholeCoverage(placedCoverage(image, placed));
    if (inside.isEmpty()) return std::nullopt;
    return inside.translated(placed.whole);
}

void SwitcherThumbnailImageView::paintPlaceholder(QPainter& painter, const QRectF& frame, const QColor& color)
{
    const QString text = L(QStringLiteral("无预览"));
    const QFont textFont = appFont(kPlaceholderTextSize, QFont::Medium);
    const QFont symbolFont = screens::SystemSymbols::font(kPlaceholderSymbolSize, QFont::Medium);
    const std::optional<QChar> glyph = screens::SystemSymbols::glyph(QStringLiteral("photo"));
    const QFontMetricsF symbolMetrics(symbolFont), textMetrics(textFont);
    const double symbolHeight = glyph ? symbolMetrics.height() : 0;
    const double total = symbolHeight + (glyph ? kPlaceholderSpacing : 0) + textMetrics.height();
    double y = frame.center().y() - total / 2;
    painter.save();
    painter.setPen(color);
    if (glyph) {
        painter.setFont(symbolFont);
        painter.drawText(QRectF(frame.left(), y, frame.width(), symbolHeight), Qt::AlignCenter, QString(*glyph));
        y += symbolHeight + kPlaceholderSpacing;
    }
    painter.setFont(textFont);
    painter.drawText(QRectF(frame.left(), y, frame.width(), textMetrics.height()), Qt::AlignCenter, text);
    painter.restore();
}

QRectF SwitcherThumbnailImageView::placeholderBounds(const QRectF& frame)
{
    // The ink's size depends on the text alone; it is measured once per language.
    static QString measuredText;
    static QSizeF ink;
    const QString text = L(QStringLiteral("无预览"));
    if (ink.isEmpty() || text != measuredText) {
        const QFontMetricsF symbolMetrics(screens::SystemSymbols::font(kPlaceholderSymbolSize, QFont::Medium));
        const QFontMetricsF textMetrics(appFont(kPlaceholderTextSize, QFont::Medium));
        const std::optional<QChar> glyph = screens::SystemSymbols::glyph(QStringLiteral("photo"));
        double width = textMetrics.boundingRect(text).width();
        double height = textMetrics.height();
        if (glyph) {
            width = std::max(width, symbolMetrics.boundingRect(*glyph).width());
            height += symbolMetrics.height() + kPlaceholderSpacing;
        }
        measuredText = text;
        ink = QSizeF(width, height);
    }
    // Room for glyphs reaching past their boxes and for antialiasing.
    constexpr double kMargin = 4;
    const double left = std::floor((frame.width() - ink.width()) / 2 - kMargin);
    const double top = std::floor((frame.height() - ink.height()) / 2 - kMargin);
    const QRectF bounds(frame.left() + std::max(0.0, left), frame.top() + std::max(0.0, top),
                        std::ceil(ink.width() + 2 * kMargin + 1), std::ceil(ink.height() + 2 * kMargin + 1));
    return bounds & frame;
}

bool SwitcherThumbnailImageView::sameImage(const std::optional<QImage>& a, const std::optional<QImage>& b)
{
    if (a.has_value() != b.has_value()) return false;
    return !a || a->cacheKey() == b->cacheKey();
}

} // namespace velmor
