#pragma once
#include "platform/Geometry.h"
#include "platform/screens/MenuItem.h"

#include <Qt>

#include <optional>
#include <vector>

namespace velmor::screens {

// A pop-up menu shown at a point; modal while open. The chosen item's action runs before popUp()
// returns. Laid out left to right unless told otherwise (an interface in a right-to-left language).
// Main thread.
class Menu {
public:
    void addItem(MenuItem item) { menuItems.push_back(std::move(item)); }
    void addSeparator() { menuItems.push_back(MenuItem::separator()); }
    const std::vector<MenuItem>& items() const { return menuItems; }
    void setLayoutDirection(Qt::LayoutDirection direction) { layoutDirection = direction; }

    // Answers the chosen item's index, or none when the menu closed without a choice.
    std::optional<int> popUp(platform::ScreenPoint location);

private:
    std::vector<MenuItem> menuItems;
    Qt::LayoutDirection layoutDirection = Qt::LeftToRight;
};

} // namespace velmor::screens
