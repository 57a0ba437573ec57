#include "switcher-views/SwitcherOverlayView.h"

namespace velmor {

SwitcherOverlayView::SwitcherOverlayView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(frame);
}

} // namespace velmor
