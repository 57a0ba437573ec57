/*
 * Paints a ring of spokes that fades away from a leading spoke, which is worked out from the
 * dispatch clock on each paint. No phase is stored, so indicators painted at the same moment
 * agree.
 */
#include "settings/SettingsProgressIndicator.h"

#include "platform/dispatch/Dispatch.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/ViewAppearance.h"

#include <QPainter>

#include <cmath>

namespace velmor {

namespace {
constexpr int kSpokes = 12;
constexpr double kTurnsPerSecond = 1.0;
} // namespace

SettingsProgressIndicator::SettingsProgressIndicator(Size size, QWidget* parent) : QWidget(parent), indicatorSize(size)
{
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TranslucentBackground);
    new AppearanceObserver(*this, [this] { update(); });
}

void SettingsProgressIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = DynamicColor::secondaryLabel().resolved(effectiveAppearance(*this));
    const double radius = std::min(width(), height()) / 2.0;
    // The fraction of the current turn picks the spoke: an uptime of 3.5 s gives 0.5, so spoke 6
    // leads.
    const int lead = int(std::floor(std::fmod(dispatch::uptime() * kTurnsPerSecond, 1.0) * kSpokes));
    QPen pen(colour, std::max(1.5, radius * 0.16), Qt::SolidLine, Qt::RoundCap);
    painter.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < kSpokes; ++i) {
        // Adding kSpokes keeps the remainder from going negative: with lead 2, spoke 11 has age 3.
        // Age 0 keeps the full alpha and age 11 a quarter of it.
        const int age = (lead - i + kSpokes) % kSpokes;
        QColor spoke = colour;
        spoke.setAlphaF(float(colour.alphaF() * (1.0 - 0.75 * age / double(kSpokes - 1))));
        pen.setColor(spoke);
        painter.setPen(pen);
        // Without the save and restore, each rotation would add to the previous one.
        painter.save();
        painter.rotate(360.0 * i / kSpokes);
        painter.drawLine(QPointF(0, -radius * 0.5), QPointF(0, -radius * 0.9));
        painter.restore();
    }
}

} // namespace velmor
