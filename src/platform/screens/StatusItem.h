#pragma once
#include "platform/Geometry.h"
#include "platform/screens/StatusItemState.h"

#include <functional>
#include <memory>
#include <optional>

namespace velmor::screens {

// One item in the system status bar (a tray icon on Linux): a button with an image and a tooltip,
// and a menu whose items run their actions on main when chosen. A tray's left click on the button
// runs the item's action; its right click opens the menu. Created into the status bar, removed when
// destroyed. Where the desktop shows no status bar
// the item still exists in the window model, but has no button frame. Main thread.
class StatusItem {
public:
    // What the status bar hands the item for a click on its button rather than a menu item.
    static constexpr int kButtonClicked = -1;

    StatusItem();
    ~StatusItem();
    StatusItem(const StatusItem&) = delete;
    StatusItem& operator=(const StatusItem&) = delete;

    bool hasButton() const { return current.hasButton; }
    // `isTemplate`: a one-colour glyph, which the status bar colours to read on its panel.
    void setImage(const QImage& image, bool isTemplate = false);
    void setAction(std::function<void()> onClick) { action = std::move(onClick); }
    void setToolTip(const QString& toolTip);
    void setMenu(std::vector<MenuItem> items);

    const StatusItemState& state() const { return current; }
    // The button's rectangle in screen coordinates, or none.
    std::optional<platform::ScreenRect> buttonScreenFrame() const;

private:
    void push();

    int id = 0;
    StatusItemState current;
    std::function<void()> action;
    // The chooser outlives nothing: it reaches the menu through this shared slot, which the item
    // clears when it goes.
    std::shared_ptr<StatusItem*> self;
};

} // namespace velmor::screens
