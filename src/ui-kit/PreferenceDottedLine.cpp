#include "ui-kit/PreferenceDottedLine.h"

#include "ui-kit/DynamicColor.h"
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
    painter.fillPath(PreferenceDottedLineShape::path(QRectF(rect())),
                     DynamicColor::secondaryLabel().opacity(kOpacity).resolved(effectiveAppearance(*this)));
}

} // namespace velmor
