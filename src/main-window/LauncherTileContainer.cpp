/*
 * Runs a dock tile's hover animation and paints the tile. setHovered records where the eased
 * progress stood and when the change came; hoverProgress derives the current value from those and
 * the time passed in, so nothing needs stepping per frame. paint uses that one value for both the
 * highlight's opacity and the icon's enlargement.
 */
#include "main-window/LauncherTileContainer.h"

#include "platform/screens/TimingCurve.h"
#include "ui-kit/DynamicColor.h"

#include <QPainterPath>

#include <algorithm>

namespace velmor {

namespace {
constexpr screens::TimingCurve kEaseOut{0, 0, 0.58, 1};
} // namespace

LauncherTileContainer::LauncherTileContainer(QString title, double scale, std::function<void()> action)
    : tileTitle(std::move(title)), tileScale(scale), run(std::move(action))
{
}

LauncherTileContainer::~LauncherTileContainer() = default;

void LauncherTileContainer::activate() const
{
    if (run) run();
}

void LauncherTileContainer::setHovered(bool hovered, double now)
{
    if (hovered == isHovered) return;
    // Must come before the two assignments below, since hoverProgress reads both. A pointer
    // leaving at progress 0.6 thus fades from 0.6 to 0 without a jump, over the full duration.
    hoverFrom = hoverProgress(now);
    isHovered = hovered;
    hoverChangedAt = now;
}

double LauncherTileContainer::hoverProgress(double now) const
{
    // The clamp holds the end value once the animation is over; a new tile, with its change time
    // at -1e9, rests at 0.
    const double t = std::clamp((now - hoverChangedAt) / kHoverDuration, 0.0, 1.0);
    const double target = isHovered ? 1 : 0;
    return hoverFrom + (target - hoverFrom) * kEaseOut.progress(t);
}

void LauncherTileContainer::paint(QPainter& painter, const QRectF& frame, double now, screens::Appearance appearance,
                                  bool rightToLeft) const
{
    const double progress = hoverProgress(now);
    const QPointF centre = frame.center();
    painter.save();
    if (progress > 0) {
        const double side = kHighlightSide * tileScale;
        QPainterPath highlight;
        highlight.addRoundedRect(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side),
                                 kHighlightRadius * tileScale, kHighlightRadius * tileScale);
        painter.fillPath(highlight, withOpacity(DynamicColor::label().resolved(appearance), 0.08 * progress));
    }
    painter.translate(centre);
    // Scaled only after the highlight is filled, so the highlight keeps its size while the icon
    // grows about the frame's centre.
    const double s = iconScale(now);
    painter.scale(s, s);
    paintIcon(painter, appearance, rightToLeft);
    painter.restore();
}

} // namespace velmor
