#include "tutorial/OverhangLayoutItem.h"

#include <QWidget>

namespace velmor {

OverhangLayoutItem::OverhangLayoutItem(QWidget* view, QMargins overhang, Qt::Alignment alignment)
    : QWidgetItem(view), overhang(overhang)
{
    setAlignment(alignment);
    // A layout shows the widgets it adds to a shown parent; an item added directly must do it itself.
    const bool hiddenOnPurpose = view->testAttribute(Qt::WA_WState_ExplicitShowHide) && view->isHidden();
    if (view->parentWidget() && !hiddenOnPurpose) view->show();
}

QSize OverhangLayoutItem::box() const { return widget()->sizeHint().shrunkBy(overhang); }

void OverhangLayoutItem::setGeometry(const QRect& rect)
{
    if (isEmpty()) return;
    const QSize box = this->box();
    const Qt::Alignment a = alignment();
    int x = rect.x() + (rect.width() - box.width()) / 2;
    if (a & Qt::AlignLeft) x = rect.x();
    else if (a & Qt::AlignRight) x = rect.right() + 1 - box.width();
    int y = rect.y() + (rect.height() - box.height()) / 2;
    if (a & Qt::AlignTop) y = rect.y();
    else if (a & Qt::AlignBottom) y = rect.bottom() + 1 - box.height();
    widget()->setGeometry(QRect(QPoint(x, y), box).marginsAdded(overhang));
}

QRect OverhangLayoutItem::geometry() const
{
    return widget()->geometry().marginsRemoved(overhang);
}

} // namespace velmor
