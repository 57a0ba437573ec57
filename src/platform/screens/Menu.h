#pragma once
#include "platform/Geometry.h"
#include "platform/screens/MenuItem.h"

#include <optional>
#include <vector>

namespace velmor::screens {

// A pop-up menu shown at a point; modal while open. The chosen item's action runs before popUp()
// returns. Main thread.
class Menu {
public:
    void addItem(MenuItem item) { menuItems.push_back(std::move(item)); }
    void addSeparator() { menuItems.push_back(MenuItem::separator()); }
    const std::vector<MenuItem>& items() const { return menuItems; }

    // Answers the chosen item's index, or none when the menu closed without a choice.
    std::optional<int> popUp(platform::ScreenPoint location);

private:
    std::vector<MenuItem> menuItems;
};

} // namespace velmor::screens
