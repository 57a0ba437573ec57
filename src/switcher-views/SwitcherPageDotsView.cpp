#include "switcher-views/SwitcherPageDotsView.h"

#include <QPainter>

namespace velmor {

void SwitcherPageDotsView::paint(QPainter& painter, QSizeF size) const
{
    const double y = (size.height() - kDotSize) / 2;
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < pageCount; ++i) {
        painter.setBrush(i == currentPage ? QColor(255, 255, 255, 235) : QColor(255, 255, 255, 90));
        painter.drawEllipse(QRectF(1 + i * (kDotSize + kDotSpacing), y, kDotSize, kDotSize));
    }
}

} // namespace velmor
