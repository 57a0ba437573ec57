/*
 * Paints a loading screen over its whole widget: themed glass, a pulsing application icon and a
 * row of three bouncing dots. The first show records a start time and starts a 60 Hz timer that
 * does nothing but request repaints. Each paint works out the icon's scale and the dots' offsets
 * from the time elapsed since that start, so a late tick skips ahead instead of slowing the
 * motion.
 */
#include "main-window/MainLoadingOverlay.h"

#include "main-window/MainWindowPaint.h"
#include "main-window/SpringCurve.h"
#include "platform/screens/SystemSymbols.h"
#include "platform/screens/TimingCurve.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/ViewAppearance.h"

#include <QGuiApplication>
#include <QIcon>

#include <cmath>

namespace velmor {

namespace {

constexpr SpringCurve kPulseSpring{0.55, 0.5};
constexpr screens::TimingCurve kEaseInOut{0.42, 0, 0.58, 1};

const QColor kDotColours[3] = {QColor::fromRgbF(0.51f, 0.80f, 0.98f), QColor::fromRgbF(1.0f, 0.67f, 0.78f),
                               QColor::fromRgbF(1.0f, 0.87f, 0.45f)};

} // namespace

MainLoadingOverlay::MainLoadingOverlay(QWidget* parent) : QWidget(parent) {}

MainLoadingOverlay::~MainLoadingOverlay() = default;

void MainLoadingOverlay::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A repeated show while already pulsing keeps the start time and timer, so the motion does not
    // jump back to its beginning.
    if (!pulsing) didAppear();
}

void MainLoadingOverlay::didAppear()
{
    pulsing = true;
    bouncing = true;
    appearedAt = dispatch::uptime();
    ticker = std::make_unique<dispatch::Timer>(1.0 / 60, true, [this](dispatch::Timer&) { update(); });
}

double MainLoadingOverlay::iconScale() const
{
    if (!pulsing) return 1;
    return 1 + (kPulsedScale - 1) * kPulseSpring.autoreversed(dispatch::uptime() - appearedAt);
}

double MainLoadingOverlay::dotOffset(int index) const
{
    // Before the animation starts, and below until a dot's own delay has passed, the dot waits at
    // kDotTravel, the same point its first leg leaves from.
    if (!bouncing) return kDotTravel;
    const double t = dispatch::uptime() - appearedAt - index * kDotDelay;
    if (t <= 0) return kDotTravel;
    // Counts the finished one-way legs. Even legs run from +kDotTravel to -kDotTravel, odd ones
    // back. At 1.5 durations legs is 1 and the eased share 0.5, so progress is 0.5 and the offset
    // 0, halfway on the return.
    const double legs = std::floor(t / kDotDuration);
    const double share = kEaseInOut.progress((t - legs * kDotDuration) / kDotDuration);
    const double progress = std::fmod(legs, 2.0) == 0 ? share : 1 - share;
    return kDotTravel - 2 * kDotTravel * progress;
}

std::optional<QImage> MainLoadingOverlay::applicationIcon() const
{
    const QIcon icon = QGuiApplication::windowIcon();
    // Without a window icon the caller gets no image, and paintEvent falls back to a symbol glyph.
    if (icon.isNull()) return std::nullopt;
    return icon.pixmap(128, 128).toImage();
}

void MainLoadingOverlay::setOverlayOpacity(double value)
{
    opacity = value;
    update();
}

void MainLoadingOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity);
    const screens::Appearance appearance = effectiveAppearance(*this);
    QPainterPath all;
    all.addRect(rect());
    // The glass stands in front of the window's own content, which it must hide.
    p.fillPath(all, DynamicColor::windowBackground().resolved(appearance));
    mainpaint::themedGlass(p, all, appearance, layoutDirection() == Qt::RightToLeft);

    // The icon, a gap of 16 and a dot row 18 high are centred as one block, so the icon's centre
    // lies half its side below the block's top.
    const double stackHeight = kIconSide + 16 + 18;
    const QPointF centre = QRectF(rect()).center();
    const QPointF iconCentre(centre.x(), centre.y() - stackHeight / 2 + kIconSide / 2);
    p.save();
    // Moving the origin to the icon's centre before scaling makes the pulse grow around that
    // point; the restore below keeps the dots out of it.
    p.translate(iconCentre);
    p.scale(iconScale(), iconScale());
    const QRectF iconRect(-kIconSide / 2, -kIconSide / 2, kIconSide, kIconSide);
    if (const std::optional<QImage> icon = applicationIcon()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(iconRect, *icon);
    } else if (const auto glyph = screens::SystemSymbols::glyph(QStringLiteral("app.fill"))) {
        p.setFont(screens::SystemSymbols::font(kIconSide, QFont::Normal));
        p.setPen(DynamicColor::systemBlue().resolved(appearance));
        p.drawText(iconRect, Qt::AlignCenter, QString(*glyph));
    }
    p.restore();

    // Half of the row's 18 up from the block's bottom; each dot's offset is added to this middle
    // line.
    const double dotsMiddle = centre.y() + stackHeight / 2 - 9;
    const double rowWidth = 3 * kDotSide + 2 * kDotSpacing;
    for (int i = 0; i < 3; ++i) {
        const double x = centre.x() - rowWidth / 2 + i * (kDotSide + kDotSpacing);
        p.setPen(Qt::NoPen);
        p.setBrush(kDotColours[i]);
        p.drawEllipse(QRectF(x, dotsMiddle - kDotSide / 2 + dotOffset(i), kDotSide, kDotSide));
    }
}

} // namespace velmor
