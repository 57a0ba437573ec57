/*
 * Works out a window card's geometry and colours and paints it with QPainter. paint() skips
 * ghosts, sends an opaque card straight to paintLayers() and a faded one through an offscreen
 * image first. paintLayers() stacks plate, thumbnail, icon and lights, then hands over to
 * paintTitleRow(). Plate, icon and lights go through a shared picture cache, so each cache key
 * must carry the varying values its painting closure reads. snapshotImage() takes the same paint()
 * path into a bitmap, with thumbnail and title states made just for that picture.
 */
#include "switcher-views/SwitcherCardContent.h"

#include "platform/screens/SystemSymbols.h"
#include "switcher-views/SwitcherPictureCache.h"
#include "switcher-views/SwitcherShadowCache.h"
#include "ui-kit/AppFont.h"
#include "ui-kit/ContinuousCorners.h"
#include "ui-kit/DynamicColor.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cassert>
#include <cmath>

namespace velmor {

namespace {

QColor rgba(double red, double green, double blue, double opacity)
{
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue),
                            static_cast<float>(opacity));
}

const QColor kRedLight = rgba(1.0, 0.37, 0.37, 1);
const QColor kYellowLight = rgba(1.0, 0.74, 0.18, 1);
const QColor kGreenLight = rgba(0.16, 0.78, 0.25, 1);

QColor primaryLabel(bool dark)
{
    return DynamicColor::label().resolved(dark ? screens::Appearance::dark : screens::Appearance::light);
}
QColor windowBackground(bool dark)
{
    return DynamicColor::windowBackground().resolved(dark ? screens::Appearance::dark : screens::Appearance::light);
}

constexpr double kLightShadowRadius = 1.5;
constexpr double kLightShadowOffsetY = 0.5;
constexpr double kBarWidth = 7;
constexpr double kBarHeight = 1.8;
constexpr double kSymbolSize = 7;
// Room around a layer's picture for its shadow: one and a half blur radii, the offset and a point.
constexpr double kLightMargin = 5;
// By the rule above, the icon's 6-point blur and 2-point offset need 9 + 2 + 1 = 12, and the
// plate's 8 and 3 need 12 + 3 + 1 = 16. Change these together with the values passed to
// SwitcherShadowCache::draw, or the shadow may be cut off at the picture's edge.
constexpr double kIconMargin = 12;
constexpr double kPlateMargin = 16;

void paintLight(QPainter& painter, const QRectF& frame, const SwitcherCardContent::Light& light)
{
    QPainterPath circle;
    circle.addEllipse(frame);
    SwitcherShadowCache::draw(painter, circle, QStringLiteral("light"), kLightShadowRadius,
                              QPointF(0, kLightShadowOffsetY), light.shadow);
    painter.fillPath(circle, light.fill);
    // The stroke is centred on the circle's edge, so an outline 0.8 wide reaches 0.4 beyond the
    // frame; kLightMargin leaves room for that too.
    painter.strokePath(circle, QPen(light.outline, light.outlineWidth));
    switch (light.mark) {
    case SwitcherCardContent::Light::Mark::none:
        break;
    case SwitcherCardContent::Light::Mark::number: {
        QFont font = appFont(SwitcherCardContent::kDesktopNumberSize, QFont::Bold);
        const double natural = QFontMetricsF(font).horizontalAdvance(light.text);
        // Applied as a ratio to the font's own point size: a number 20 points wide gets 6.3 / 9 =
        // 0.7 of it.
        font.setPointSizeF(font.pointSizeF() * SwitcherCardContent::desktopNumberFontSize(natural) /
                           SwitcherCardContent::kDesktopNumberSize);
        painter.setFont(font);
        painter.setPen(light.markColor);
        painter.drawText(frame, Qt::AlignCenter | Qt::TextSingleLine, light.text);
        break;
    }
    case SwitcherCardContent::Light::Mark::bar: {
        const QRectF bar(frame.center().x() - kBarWidth / 2, frame.center().y() - kBarHeight / 2, kBarWidth, kBarHeight);
        painter.fillPath(continuousRoundedRect(bar, kBarHeight / 2), light.markColor);
        break;
    }
    case SwitcherCardContent::Light::Mark::symbol:
        // A name without a glyph leaves the light drawn but unmarked.
        if (const std::optional<QChar> glyph = screens::SystemSymbols::glyph(light.text)) {
            painter.setFont(screens::SystemSymbols::font(kSymbolSize, QFont::Black));
            painter.setPen(light.markColor);
            painter.drawText(frame, Qt::AlignCenter, QString(*glyph));
        }
        break;
    }
}

// The key holds the frame's size but not its position, so equal lights in different places can
// share one picture. The text is part of the name, which keeps desktop numbers and the two arrow
// symbols apart. `greyed` is left out because paintLight never reads it; its effect is already in
// the colours.
void drawLight(QPainter& painter, const QRectF& frame, const SwitcherCardContent::Light& light)
{
    SwitcherPictureCache::shared().draw(
        painter, frame.adjusted(-kLightMargin, -kLightMargin, kLightMargin, kLightMargin),
        {QStringLiteral("light ") + light.text,
         {keyValue(frame.width()), keyValue(frame.height()), keyValue(light.fill), keyValue(light.outline),
          keyValue(light.outlineWidth), keyValue(light.shadow), qint64(light.mark), keyValue(light.markColor)}},
        [&](QPainter& p) { paintLight(p, frame, light); });
}

} // namespace

double SwitcherCardContent::topInset() const
{
    // Tested before the ghost case, so a ghost without a title row still gets floatCardTopInset;
    // the zero inset is for a ghost with one.
    if (!showsTitleRow) return floatCardTopInset;
    return isGhost ? 0 : kTitleRowTopInset;
}

QRectF SwitcherCardContent::thumbnailFrame() const
{
    // Centred across the card: with the default sizes, x is (244 - 224) / 2 = 10 and the thumbnail
    // runs from y 16.5 to 181.5.
    return QRectF((cardWidth - thumbWidth) / 2, topInset(), thumbWidth, thumbHeight);
}

QRectF SwitcherCardContent::titleFrame() const
{
    if (!showsTitleRow || isGhost) return {};
    // With the default sizes the row starts at 16.5 + 165 + 10 = 191.5 and ends at 215.5, inside
    // the 225-point card.
    return QRectF((cardWidth - titleWidth) / 2, topInset() + thumbHeight + kRowSpacing, titleWidth, titleHeight);
}

QRectF SwitcherCardContent::iconFrame() const
{
    const QRectF thumb = thumbnailFrame();
    // QRectF::bottom() is the true lower edge, unlike QRect's, so no correction is needed: by
    // default the icon's top is 181.5 - 8 - 30 = 143.5.
    return QRectF(thumb.left() + kOverlayInset, thumb.bottom() - kOverlayInset - kIconSize, kIconSize, kIconSize);
}

QRectF SwitcherCardContent::lightFrame(int index) const
{
    const QRectF thumb = thumbnailFrame();
    // Each step is 14 + 5 = 19 points, so the default card has its lights at x 18, 37 and 56.
    return QRectF(thumb.left() + kOverlayInset + index * (kLightSize + kLightSpacing), thumb.top() + kOverlayInset,
                  kLightSize, kLightSize);
}

QColor SwitcherCardContent::thumbnailShadowColor() const
{
    // Without a plate the thumbnail casts no shadow, whereas the icon's shadow depends on
    // cardShadowReduced alone.
    if (!showsCardPlate || cardShadowReduced) return Qt::transparent;
    return rgba(0, 0, 0, isDark() ? 0.10 : 0.05);
}

QColor SwitcherCardContent::iconShadowColor() const
{
    return cardShadowReduced ? QColor(Qt::transparent) : rgba(0, 0, 0, 0.24);
}

std::array<SwitcherCardContent::Light, 3> SwitcherCardContent::lights() const
{
    const bool dark = isDark();
    const auto normal = [](const QColor& fill) {
        Light light;
        light.fill = fill;
        light.outline = rgba(0, 0, 0, 0.18);
        light.outlineWidth = 0.8;
        light.shadow = rgba(0, 0, 0, 0.2);
        return light;
    };
    Light red = normal(kRedLight);
    // Tests that an index is present, not its value, so a desktop index of 0 would still be shown.
    if (desktopIndex) {
        red.mark = Light::Mark::number;
        // int64_t is not long long on every platform; the cast makes the argument match %lld.
        red.text = QString::asprintf("%lld", static_cast<long long>(*desktopIndex));
        red.markColor = Qt::black;
    }

    Light yellow = normal(kYellowLight);
    // Grey replaces the fill, outline and shadow that normal() set, so this must come after it.
    if (desktopIndex || isFullscreen) {
        yellow.greyed = true;
        yellow.fill = withOpacity(windowBackground(dark), dark ? 0.30 : 0.55);
        yellow.outline = withOpacity(primaryLabel(dark), dark ? 0.28 : 0.22);
        yellow.outlineWidth = 1.0;
        yellow.shadow = rgba(0, 0, 0, 0.1);
    }
    // Independent of the grey: a minimized window on another desktop gets both, with the bar in
    // the label colour instead of black.
    if (isMinimized) {
        yellow.mark = Light::Mark::bar;
        yellow.markColor = desktopIndex ? withOpacity(primaryLabel(dark), dark ? 0.55 : 0.50) : QColor(Qt::black);
    }

    Light green = normal(kGreenLight);
    green.mark = Light::Mark::symbol;
    green.text = isFullscreen ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                              : QStringLiteral("arrow.up.left.and.arrow.down.right");
    green.markColor = Qt::black;
    return {red, yellow, green};
}

double SwitcherCardContent::desktopNumberFontSize(double naturalWidth)
{
    // Also keeps short numbers from being enlarged: a width of 7 would otherwise double the size.
    if (naturalWidth <= kLightSize) return kDesktopNumberSize;
    // A width of 20 gives 9 × 14 / 20 = 6.3. A width of 28 would give half size but stops at 0.6,
    // so 5.4, and the text is then still about 16.8 wide, more than the light.
    return kDesktopNumberSize * std::max(kDesktopNumberMinimumScale, kLightSize / naturalWidth);
}

// The picture is a parameter so that a caller can show something other than `image`:
// SwitcherCardView passes the live frame when there is one, snapshotImage() passes `image`.
SwitcherThumbnailImageView SwitcherCardContent::thumbnailView(const std::optional<QImage>& shownImage) const
{
    return {shownImage, thumbWidth, thumbHeight, fadeCoordinator, theme.secondaryText};
}

SwitcherMarqueeTitle SwitcherCardContent::marqueeTitle() const
{
    return {title, titleColor, titleWidth, titleHeight, titleScrolling, titleFontSize, titleScrollSpeed};
}

// The caller reads `uptime` once, so the thumbnail and the title are drawn for the same moment.
void SwitcherCardContent::paint(QPainter& painter, QPointF origin, const SwitcherThumbnailImageView& thumbnail,
                                const SwitcherThumbnailImageView::State& thumbnailState,
                                const SwitcherMarqueeTitle::State& titleState, double uptime) const
{
    assert(dispatch::isMainThread());
    if (isGhost) return; // keeps its slot, draws nothing
    if (cardOpacity() >= 1) {
        paintLayers(painter, origin, thumbnail, thumbnailState, titleState, uptime);
        return;
    }
    // The whole card fades as one picture, so its layers do not show through each other.
    const double scale = SwitcherShadowCache::pixelsPerPoint(painter);
    constexpr double kLayerMargin = 16; // room for the shadows
    // Sized in device pixels and rounded up so that a fractional size loses no edge: the default
    // card at scale 2 needs (244 + 32) × 2 = 552 by (225 + 32) × 2 = 514.
    QImage layer(QSize(static_cast<int>(std::ceil((cardWidth + 2 * kLayerMargin) * scale)),
                       static_cast<int>(std::ceil((cardHeight + 2 * kLayerMargin) * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    // When the layer cannot be allocated, the card is left out of this paint.
    if (layer.isNull()) return;
    // Lets the layers be drawn in points, and makes drawImage below place the layer at its size in
    // points.
    layer.setDevicePixelRatio(scale);
    layer.fill(Qt::transparent);
    {
        // The block ends this painter before the layer is drawn, so the image is not read while
        // still being painted on.
        QPainter group(&layer);
        paintLayers(group, QPointF(kLayerMargin, kLayerMargin), thumbnail, thumbnailState, titleState, uptime);
    }
    painter.save();
    // Multiplied rather than set, so an opacity already on the painter still counts.
    painter.setOpacity(painter.opacity() * cardOpacity());
    // Moved back by the margin, so the card's own corner, not the layer's, lands on `origin`.
    painter.drawImage(origin - QPointF(kLayerMargin, kLayerMargin), layer);
    painter.restore();
}

void SwitcherCardContent::paintLayers(QPainter& painter, QPointF origin, const SwitcherThumbnailImageView& thumbnail,
                                      const SwitcherThumbnailImageView::State& thumbnailState,
                                      const SwitcherMarqueeTitle::State& titleState, double uptime) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(origin);

    const QRectF thumb = thumbnailFrame();
    // The plate under an opaque picture is never seen: only the ring around the picture is blended,
    // not the whole translucent plate for each card.
    SwitcherPictureCache::shared().draw(
        painter, thumb.adjusted(-kPlateMargin, -kPlateMargin, kPlateMargin, kPlateMargin),
        {QStringLiteral("plate"),
         {keyValue(thumb.width()), keyValue(thumb.height()), keyValue(thumbnailShadowColor()), showsCardPlate,
          keyValue(theme.card), keyValue(theme.cardBorder)}},
        [&](QPainter& p) {
            const QPainterPath plate = continuousRoundedRect(thumb, kPlateRadius);
            SwitcherShadowCache::draw(p, plate, QStringLiteral("plate"), 8, QPointF(0, 3), thumbnailShadowColor());
            // Only the shadow has been drawn by now, and thumbnailShadowColor() is transparent
            // without a plate, so the picture stays empty.
            if (!showsCardPlate) return;
            p.fillPath(plate, theme.card);
            p.strokePath(plate, QPen(theme.cardBorder, 1));
        },
        std::nullopt, thumbnail.opaquePixels(painter, thumb, thumbnailState, uptime));
    thumbnail.paint(painter, thumb, thumbnailState, uptime);

    if (appIcon && !appIcon->isNull()) {
        const QRectF icon = iconFrame();
        // cacheKey() identifies the icon's pixel contents, so a changed icon gets a new picture
        // while copies of the same image share one.
        SwitcherPictureCache::shared().draw(
            painter, icon.adjusted(-kIconMargin, -kIconMargin, kIconMargin, kIconMargin),
            {QStringLiteral("icon"), {appIcon->cacheKey(), keyValue(icon.width()), keyValue(icon.height()), keyValue(iconShadowColor())}},
            [&](QPainter& p) {
                const QPainterPath shape = continuousRoundedRect(icon, kIconRadius);
                SwitcherShadowCache::draw(p, shape, QStringLiteral("icon"), 6, QPointF(0, 2), iconShadowColor());
                p.save();
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                // Rounds the icon's corners. The clip is undone before the outline is stroked, as
                // it would cut away the outer half of that line.
                p.setClipPath(shape, Qt::IntersectClip);
                // The source rectangle spans the whole image in its own pixels, so an icon of
                // whatever size is stretched to the 30-point square.
                p.drawImage(icon, *appIcon, QRectF(QPointF(0, 0), QSizeF(appIcon->size())));
                p.restore();
                p.strokePath(shape, QPen(rgba(1, 1, 1, 0.22), 0.8));
            });
    }
    if (showStatusIcons) {
        const std::array<Light, 3> all = lights();
        // The array position picks the slot, so lights() and lightFrame() must keep the same red,
        // yellow, green order.
        for (int i = 0; i < 3; ++i) drawLight(painter, lightFrame(i), all[static_cast<size_t>(i)]);
    }
    // The title row adds `origin` itself; painted before this restore, it would be shifted twice.
    painter.restore();
    paintTitleRow(painter, origin, titleState, uptime);
}

void SwitcherCardContent::paintTitleRow(QPainter& painter, QPointF origin, const SwitcherMarqueeTitle::State& titleState,
                                        double uptime) const
{
    if (!showsTitleRow || isGhost) return;
    painter.save();
    // Combines with the card's fade: a minimized window of a hidden app shows its title at 0.72 ×
    // 0.68, about 0.49.
    painter.setOpacity(painter.opacity() * titleOpacity());
    marqueeTitle().paint(painter, titleFrame().translated(origin), titleState, uptime);
    painter.restore();
}

void SwitcherCardContent::drawSnapshot(QPainter& context, double scale, const std::function<void(QPainter&)>& render)
{
    assert(dispatch::isMainThread());
    context.save();
    context.scale(scale, scale);
    render(context);
    context.restore();
}

std::optional<QImage> SwitcherCardContent::snapshotImage(double scale) const
{
    // The default card at scale 2 gives (244 + 60) × 2 = 608 by (225 + 60) × 2 = 570 pixels. A
    // zero or negative scale gives an empty size and so no picture.
    const QSize pixels(static_cast<int>(std::ceil((cardWidth + 2 * kSnapshotMargin) * scale)),
                       static_cast<int>(std::ceil((cardHeight + 2 * kSnapshotMargin) * scale)));
    if (pixels.isEmpty()) return std::nullopt;
    QImage bitmap(pixels, QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull()) return std::nullopt;
    bitmap.fill(Qt::transparent);
    // Shows the card's `image`; the box's live frame is not asked for here, so a caller wanting
    // that frame must put it in `image` first.
    const SwitcherThumbnailImageView thumbnail = thumbnailView(image);
    const auto thumbnailState = thumbnail.makeState();
    const SwitcherMarqueeTitle marquee = marqueeTitle();
    const double now = dispatch::uptime();
    // The title's clock starts at the very moment being painted, so no scrolling time has passed.
    const SwitcherMarqueeTitle::State titleState{marquee.measuredWidth(), now};
    QPainter context(&bitmap);
    drawSnapshot(context, scale, [&](QPainter& p) {
        paint(p, QPointF(kSnapshotMargin, kSnapshotMargin), thumbnail, *thumbnailState, titleState, now);
    });
    return bitmap;
}

} // namespace velmor
