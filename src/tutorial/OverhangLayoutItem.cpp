#include "tutorial/OverhangLayoutItem.h"

#include <QWidget>

namespace velmor {

OverhangLayoutItem::OverhangLayoutItem(QWidget* view, QMargins overhang, Qt::Alignment alignment, bool fillsWidth)
    : QWidgetItem(view), overhang(overhang), fillsWidth(fillsWidth)
{
    setAlignment(alignment);
    // A layout shows the widgets it adds to a shown parent; an item added directly must do it itself.
    // Only to a shown parent, as a layout does: show() activates the view's layout at once, and a
    // widget off screen never handles the layout requests that would refresh what its parents' layouts
    // cached, so a view shown early would keep measuring as it looked when it was added (a tutorial
    // bubble measured for a later step as if it were the first). Under a parent not yet shown the view
    // shows with it.
    const bool hiddenOnPurpose = view->testAttribute(Qt::WA_WState_ExplicitShowHide) && view->isHidden();
    if (view->parentWidget() && view->parentWidget()->isVisible() && !hiddenOnPurpose) view->show();
}

QSize OverhangLayoutItem::box() const
{
    // A hidden view takes no room, as a layout's own widget items do.
    if (isEmpty()) return QSize(0, 0);
    return widget()->sizeHint().shrunkBy(overhang);
}

QSize OverhangLayoutItem::minimumSize() const
{
    if (!fillsWidth || isEmpty()) return box();
    return QSize(0, box().height());
}

QSize OverhangLayoutItem::maximumSize() const
{
    if (!fillsWidth || isEmpty()) return box();
    return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

Qt::Orientations OverhangLayoutItem::expandingDirections() const
{
    return fillsWidth && !isEmpty() ? Qt::Horizontal : Qt::Orientations();
}

bool OverhangLayoutItem::hasHeightForWidth() const { return !isEmpty() && widget()->hasHeightForWidth(); }

int OverhangLayoutItem::heightForWidth(int width) const
{
    return widget()->heightForWidth(width + overhang.left() + overhang.right()) - overhang.top() - overhang.bottom();
}

void OverhangLayoutItem::setGeometry(const QRect& rect)
{
    if (isEmpty()) return;
    QSize size = box();
    if (fillsWidth) size = QSize(rect.width(), hasHeightForWidth() ? heightForWidth(rect.width()) : rect.height());
    const Qt::Alignment a = alignment();
    int x = rect.x() + (rect.width() - size.width()) / 2;
    if (a & Qt::AlignLeft) x = rect.x();
    else if (a & Qt::AlignRight) x = rect.right() + 1 - size.width();
    int y = rect.y() + (rect.height() - size.height()) / 2;
    if (a & Qt::AlignTop) y = rect.y();
    else if (a & Qt::AlignBottom) y = rect.bottom() + 1 - size.height();
    widget()->setGeometry(QRect(QPoint(x, y), size).marginsAdded(overhang));
}

QRect OverhangLayoutItem::geometry() const
{
    return widget()->geometry().marginsRemoved(overhang);
}

} // namespace velmor
