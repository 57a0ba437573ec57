#pragma once
#include <QString>

#include <functional>

namespace velmor::screens {

// One item of a menu we show (the status menu, context menus). A separator has no title and no
// action. The key equivalent is taken with Command while the menu is open ("h" = ⌘H).
struct MenuItem {
    QString title;
    QString keyEquivalent;
    bool isSeparator = false;
    bool isEnabled = true;
    bool isDestructive = false;   // drawn with a red title
    std::function<void()> action; // run on main when the item is chosen

    static MenuItem separator()
    {
        MenuItem item;
        item.isSeparator = true;
        return item;
    }
};

} // namespace velmor::screens
