/*
 * Draws a menu item with both the style option and the painter turned to its menu's direction, and
 * passes other control elements on as they came.
 */
#include "platform/screens/MenuItemStyle.h"

#include <QPainter>
#include <QStyleOptionMenuItem>
#include <QWidget>

namespace velmor::screens {

MenuItemStyle& MenuItemStyle::shared()
{
    static MenuItemStyle* const style = new MenuItemStyle;
    return *style;
}

void MenuItemStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    // The cast gives null for an option of another type, which the base style then gets unchanged.
    if (element != CE_MenuItem || !item) return QProxyStyle::drawControl(element, option, painter, widget);
    // A pop-up button's list leaves its items' direction unset: the widget's is the one to follow.
    QStyleOptionMenuItem inDirection = *item;
    if (widget) inDirection.direction = widget->layoutDirection();
    // The painter belongs to the caller: its direction is put back for what is drawn next.
    painter->save();
    painter->setLayoutDirection(inDirection.direction);
    QProxyStyle::drawControl(element, &inDirection, painter, widget);
    painter->restore();
}

} // namespace velmor::screens
