#pragma once
#include "platform/screens/AlertSpec.h"
#include "platform/screens/EventReceiver.h"
#include "platform/screens/MenuItem.h"
#include "platform/screens/StatusItemState.h"
#include "platform/screens/WindowState.h"

#include <Qt>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace velmor::screens {

// The window model of our own windows and the platform's chrome: the main window and panels
// (placed, stacked and shown), the status-bar item, modal alerts, pop-up menus, and the application
// callbacks that come from the desktop rather than from a window (reopen). The simulated desktop
// keeps the model for tests; the Qt adapter shows real widgets in interactive runs. Main thread.
class WindowingService {
public:
    virtual ~WindowingService() = default;

    // --- Windows ---
    // Adds a window to the model; answers its window number.
    virtual uint32_t addWindow(const WindowState& state) = 0;
    // The widget the window shows (null: a model only). Not owned.
    virtual void setWindowContent(uint32_t windowNumber, QWidget* content) = 0;
    // Who takes the input the platform delivers to the window (null: nobody). Not owned; the owner
    // clears it, or removes the window, before it goes.
    virtual void setEventReceiver(uint32_t windowNumber, EventReceiver* receiver) = 0;
    // The state after a change (frame, alpha, ordering, key status, …); the number must be known.
    virtual void updateWindow(const WindowState& state) = 0;
    virtual void removeWindow(uint32_t windowNumber) = 0;
    // Every window of ours, front to back (visible ones first, by level, then by ordering).
    virtual std::vector<WindowState> windows() = 0;
    // The next ordering stamp (later = in front within a level).
    virtual uint64_t nextOrderStamp() = 0;
    // Whether the platform itself shows a window's content widget on the screen (an interactive run),
    // so that nothing of ours has to draw a window's pixels off the screen for it.
    virtual bool showsContent() const { return false; }
    // Readies a content widget to be shown later as a window of this state: where the platform shows
    // content, its native window is made now, unshown, so that showing it later costs only the map.
    // The model is not touched.
    virtual void prepareContent(QWidget* content, const WindowState& state)
    {
        (void)content;
        (void)state;
    }

    // Runs `then` once, right after the next window of ours is ordered onto the screen: where the
    // platform shows content, once its map, and the first paint that goes out with it where the
    // window is painted ahead of the display's expose, are sent to the display. Work that needs the
    // display, but must neither come ahead of the window there nor slow its first paint down,
    // starts here.
    void afterNextMap(std::function<void()> then) { afterMap.push_back(std::move(then)); }
    // Runs `then` once, as the next window of ours ordered onto the screen is about to be painted
    // there: where the platform paints a window ahead of the display's expose, once its map is sent
    // and before that paint; elsewhere right after the map, ahead of afterNextMap's work. A change
    // made here to what the window shows is in its first paint, and holds back neither its map nor
    // anything timed from its showing.
    void beforeNextFirstPaint(std::function<void()> then) { beforeFirstPaint.push_back(std::move(then)); }

    // --- Status bar ---
    // Adds an item; onChoose(index) runs on main when the user picks a menu item, onChoose(-1) when
    // the user clicks the item's button itself (a tray's left click). Answers its id.
    virtual int addStatusItem(std::function<void(int index)> onChoose) = 0;
    virtual void updateStatusItem(int id, const StatusItemState& state) = 0;
    virtual void removeStatusItem(int id) = 0;
    // The item's button in screen coordinates; none when the platform shows no status bar.
    virtual std::optional<platform::ScreenRect> statusItemButtonFrame(int id) = 0;

    // --- Modal UI (the main loop is tracking while one is open) ---
    virtual int runModalAlert(const AlertSpec& alert) = 0;
    // The chosen item's index, or none. Separators are in the list and never chosen. The items run
    // from the side the direction starts at (right to left: titles at the right, the menu opening to
    // the left of the location).
    virtual std::optional<int> popUpMenu(const std::vector<MenuItem>& items, platform::ScreenPoint location,
                                         Qt::LayoutDirection direction) = 0;
    virtual bool isTracking() = 0;

    // --- Application callbacks ---
    // The Dock icon was clicked (or the app opened again): hasVisibleWindows tells whether any
    // window of ours is on screen. Called on main.
    virtual void setReopenHandler(std::function<void(bool hasVisibleWindows)> handler) = 0;

protected:
    // Each implementation calls this as it maps a window, right after the map is sent (and, where it
    // paints the window ahead, after that paint); what waits for the first paint and was not run yet
    // runs first.
    void runAfterMap()
    {
        runBeforeFirstPaint();
        for (std::function<void()>& then : std::exchange(afterMap, {})) then();
    }
    // An implementation that paints a window ahead of the display's expose calls this after the map
    // is sent, right before that paint.
    void runBeforeFirstPaint()
    {
        for (std::function<void()>& then : std::exchange(beforeFirstPaint, {})) then();
    }

private:
    std::vector<std::function<void()>> afterMap;         // each run once, at the next map
    std::vector<std::function<void()>> beforeFirstPaint; // each run once, before the next first paint
};

} // namespace velmor::screens
