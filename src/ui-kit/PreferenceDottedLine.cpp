#include "ui-kit/PreferenceDottedLine.h"

#include "ui-kit/DynamicColor.h"
#include "ui-kit/PixelPicture.h"
#include "ui-kit/PreferenceDottedLineShape.h"
#include "ui-kit/ViewAppearance.h"

#include <QPainter>

namespace velmor {

PreferenceDottedLine::PreferenceDottedLine(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(1);
    new AppearanceObserver(*this, [this] { update(); });
}

void PreferenceDottedLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = DynamicColor::secondaryLabel().opacity(kOpacity).resolved(effectiveAppearance(*this));
    const QRectF frame(rect());
    // Drawn once per colour, width and scale and shared by the lines alike: a page has dozens of
    // lines of a hundred dots, and a scrolling page repaints them every frame.
    const QString look = QStringLiteral("%1 %2").arg(color.name(QColor::HexArgb)).arg(width());
    static SharedPictures<PixelPicture> shared;
    drawThroughPicture(painter, frame, look, shared[look],
                       [&](QPainter& p) { p.fillPath(PreferenceDottedLineShape::path(frame), color); });
}

} // namespace velmor
