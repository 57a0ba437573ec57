/*
 * Draws an app's icon tile with its hotkey badge and animates it between resting and selected.
 * setSelected only moves the spring's target; the spring asks for repaints, and each paint turns
 * its current value into outline, shadows and scale. The icon is loaded separately and a plain
 * fill stands in until it arrives. The widget is larger than the tile by an overhang on every
 * side, which leaves room for the glow, the growth and the badge.
 */
#include "tutorial/AppHintCard.h"

#include "platform/screens/Screens.h"
#include "switcher-views/SwitcherShadowCache.h"
#include "tutorial/HintPalette.h"
#include "tutorial/HotkeyBadge.h"
#include "tutorial/OverhangLayoutItem.h"
#include "ui-kit/AppIconView.h"
#include "ui-kit/ContinuousCorners.h"
#include "ui-kit/DynamicColor.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace velmor {

namespace {

constexpr double kTileRadius = 10;

} // namespace

// The spring starts at the value it would settle on, so a card created as selected appears that
// way without animating.
AppHintCard::AppHintCard(DockApp app, bool selected, QWidget* parent)
    : QWidget(parent), shownApp(std::move(app)), isSelected(selected), spring(kSpring, selected ? 1 : 0, [this] { update(); }),
      appearance(*this, [this] { update(); })
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    loadIcon();
}

// Halfway, at 0.5, the outline is 1.25 wide, the shadow radius 9 and the scale 1.06. Colours and
// widths use the clamped value, but the scale takes the raw one, so a spring that overshoots to
// 1.05 swells the tile to 1.126 before it settles.
AppHintCard::Look AppHintCard::look(double selection, screens::Appearance appearance, const QColor& accent)
{
    const double t = std::clamp(selection, 0.0, 1.0);
    Look l;
    l.outline = HintPalette::mix(withOpacity(HintPalette::primary(appearance), 0.08), accent, t);
    l.outlineWidth = 0.5 + (2 - 0.5) * t;
    l.shadow = HintPalette::mix(QColor::fromRgbF(0, 0, 0, 0.12f), withOpacity(accent, 0.55), t);
    l.shadowRadius = 4 + (14 - 4) * t;
    l.scale = 1 + 0.12 * selection;
    return l;
}

void AppHintCard::setSelected(bool selected)
{
    // Leaves a running animation alone when the state is the same.
    if (selected == isSelected) return;
    isSelected = selected;
    spring.setTarget(selected ? 1 : 0);
}

QSize AppHintCard::sizeHint() const
{
    return QSize(kTileSide, kTileSide).grownBy(QMargins(kOverhang, kOverhang, kOverhang, kOverhang));
}

QRectF AppHintCard::tileRect() const { return QRectF(kOverhang, kOverhang, kTileSide, kTileSide); }

// The badge hangs from the tile's top right corner: its width is subtracted so that its right
// edge, not its left, lands at the offset. paintEvent passes the same corner point, so the two
// must change together.
QRectF AppHintCard::badgeRect() const
{
    const QSizeF s = HotkeyBadge(shownApp).size();
    const QRectF tile = tileRect();
    return QRectF(QPointF(tile.right() - s.width() + kBadgeOffset.x(), tile.top() + kBadgeOffset.y()), s);
}

// Makes a new item at each call; the margins must equal those that sizeHint adds around the tile.
QLayoutItem* AppHintCard::layoutItem()
{
    return new OverhangLayoutItem(this, QMargins(kOverhang, kOverhang, kOverhang, kOverhang));
}

void AppHintCard::loadIcon()
{
    // The load may finish after the card is gone, so the callback holds both the card and the icon
    // slot weakly and does nothing if either has expired.
    QPointer<AppHintCard> weak(this);
    std::weak_ptr<std::optional<QImage>> slot = icon;
    AppIconView::loadIcon(shownApp.path, std::nullopt, [weak, slot](const QImage& image, AppIconView::IconSource) {
        const auto alive = slot.lock();
        if (!alive || !weak) return;
        *alive = image;
        weak->update();
    });
}

void AppHintCard::paintEvent(QPaintEvent*)
{
    const screens::Appearance appearance = effectiveAppearance(*this);
    const QColor accent = screens::accentColor();
    const Look l = look(spring.value(), appearance, accent);
    const QRectF tile = tileRect();
    const QPainterPath shape = continuousRoundedRect(tile, kTileRadius);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The two shadows blend with the spring: cached pictures at the tile's resting size, so a frame
    // blurs nothing (the tile's growth is lost in the glow's 14-point blur).
    const double t = std::clamp(spring.value(), 0.0, 1.0);
    // The strength goes into the painter's opacity, so the cache is asked for the same two
    // pictures in every frame. At t = 0.25 the black shadow is drawn at 0.09 and the accent glow
    // at 0.1375.
    painter.setOpacity(0.12 * (1 - t));
    SwitcherShadowCache::draw(painter, shape, QStringLiteral("appHintCard"), 4, QPointF(0, 2), Qt::black);
    painter.setOpacity(0.55 * t);
    SwitcherShadowCache::draw(painter, shape, QStringLiteral("appHintCard"), 14, QPointF(0, 2), accent);
    painter.setOpacity(1);
    // Moves the origin to the tile's centre and back, so that the tile grows evenly instead of
    // away from the widget's corner.
    painter.translate(tile.center());
    painter.scale(l.scale, l.scale);
    painter.translate(-tile.center());
    // The clip must end with this block, or it would cut off the outer part of the badge.
    painter.save();
    painter.setClipPath(shape);
    if (*icon) painter.drawImage(tile, **icon);
    else painter.fillPath(shape, withOpacity(HintPalette::secondary(appearance), 0.2));
    painter.restore();
    painter.setPen(QPen(l.outline, l.outlineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(continuousRoundedBorder(tile, kTileRadius, l.outlineWidth));
    // Painted under the same scaling, so the badge grows with the tile and stays on its corner.
    HotkeyBadge(shownApp).paint(painter, QPointF(tile.right() + kBadgeOffset.x(), tile.top() + kBadgeOffset.y()), t,
                                appearance);
}

} // namespace velmor
