#pragma once
// The style our menus' items are drawn with (pop-up menus, the list of a pop-up button): the
// application's own, with each item laid out in its menu's direction. The styles draw a title
// aligned to its left and leave the painter to turn that round where the menu runs right to left,
// but the painter they are given follows the application's direction, not the menu's, so in a
// right-to-left menu the titles would stand at its left. One instance for the process, made on
// first use; main thread.

#include <QProxyStyle>

namespace velmor::screens {

class MenuItemStyle final : public QProxyStyle {
public:
    // Never destroyed: widgets may draw with it until the process ends.
    static MenuItemStyle& shared();

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
};

} // namespace velmor::screens
