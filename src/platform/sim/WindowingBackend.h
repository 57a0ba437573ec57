#pragma once
#include "platform/Value.h"
#include "platform/screens/WindowingService.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace velmor::sim {

class Desktop;

// The simulated window model of our own windows and chrome: windows stacked by level with every
// property inspectable, a status bar in the primary screen's menu bar, and alert and menu presenters
// that a test answers. Orderings, status-item changes, alerts and menus go to the recorder
// (service "screens"). Main thread.
class WindowingBackend final : public screens::WindowingService {
public:
    explicit WindowingBackend(Desktop& desktop) : desktop(desktop) {}

    uint32_t addWindow(const screens::WindowState& state) override;
    void setWindowContent(uint32_t windowNumber, QWidget* content) override;
    void setEventReceiver(uint32_t windowNumber, screens::EventReceiver* receiver) override;
    void updateWindow(const screens::WindowState& state) override;
    void removeWindow(uint32_t windowNumber) override;
    std::vector<screens::WindowState> windows() override;
    uint64_t nextOrderStamp() override { return ++orderCounter; }

    int addStatusItem(std::function<void(int index)> onChoose) override;
    void updateStatusItem(int id, const screens::StatusItemState& state) override;
    void removeStatusItem(int id) override;
    std::optional<platform::ScreenRect> statusItemButtonFrame(int id) override;

    int runModalAlert(const screens::AlertSpec& alert) override;
    std::optional<int> popUpMenu(const std::vector<screens::MenuItem>& items, platform::ScreenPoint location,
                                 Qt::LayoutDirection direction) override;
    bool isTracking() override { return tracking; }

    void setReopenHandler(std::function<void(bool hasVisibleWindows)> handler) override;

    // --- Scripting (tests, the scenario runner) ---
    // How the user answers an alert.
    struct AlertAnswer {
        enum class Kind { button, returnKey, escapeKey } kind = Kind::button;
        int buttonIndex = 0;
    };
    // Answers the next alert (answers queue up in order).
    void queueAlertAnswer(AlertAnswer answer);
    // Answers alerts for which nothing is queued; while the responder runs, the alert is open and
    // the main loop is tracking. Without one, an unanswered alert ends without a choice.
    void setAlertResponder(std::function<AlertAnswer(const screens::AlertSpec&)> responder);
    // Chooses the next pop-up menu's item (by index; none = the menu closes without a choice).
    void queueMenuChoice(std::optional<int> index);

    // The status items in the bar, in the order added.
    std::vector<screens::StatusItemState> statusItems() const;
    // Picks an item of the first status item's menu, as a click on the button and then on the item
    // would (by title, after translation). False when no item or no such enabled item exists.
    bool chooseStatusMenuItem(const QString& title);
    bool chooseStatusMenuItem(int index);
    // A click on the (first) item's button itself; false without an item.
    bool clickStatusItem();
    // The alerts shown so far, in order.
    const std::vector<screens::AlertSpec>& alertsShown() const { return alerts; }

    // --- Input (the simulated event path, after our local monitors) ---
    // Our visible key window, if any.
    std::optional<screens::WindowState> keyWindow() const;
    // Our topmost visible window under a point (screen coordinates) that takes mouse events:
    // panels above the normal level, or windows at the normal level and below.
    enum class Levels { panels, normal };
    std::optional<screens::WindowState> windowAt(platform::ScreenPoint point, Levels levels) const;
    // Hands the event to the window's receiver; false when the window is gone or has none.
    bool sendEvent(uint32_t windowNumber, const events::AppEvent& event);
    // An input method's committed text, handed to our key window; false without one.
    bool insertText(const QString& text);
    std::optional<screens::WindowState> window(uint32_t windowNumber) const;

    // The Dock icon clicked: the reopen handler runs on the next main turn.
    void reopen();
    // The content widget of a window (for rendering in tours and tests).
    QWidget* content(uint32_t windowNumber) const;

    // The answer an alert gets from a scripted answer (1000 + index, or abort).
    static int responseFor(const screens::AlertSpec& alert, const AlertAnswer& answer);

private:
    struct Item {
        int id = 0;
        std::function<void(int)> onChoose;
        screens::StatusItemState state;
    };
    void record(const QString& call, platform::ValueDict args, platform::Value result = {});

    Desktop& desktop;
    std::map<uint32_t, screens::WindowState> model;
    std::map<uint32_t, QWidget*> contents;
    std::map<uint32_t, screens::EventReceiver*> receivers;
    uint32_t nextWindowNumber = 1;
    uint64_t orderCounter = 0;
    std::vector<Item> items;
    int nextItemId = 1;
    std::deque<AlertAnswer> alertAnswers;
    std::function<AlertAnswer(const screens::AlertSpec&)> alertResponder;
    std::deque<std::optional<int>> menuChoices;
    std::vector<screens::AlertSpec> alerts;
    bool tracking = false;
    std::function<void(bool)> reopenHandler;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true); // scheduled callbacks hold it weakly
};

} // namespace velmor::sim
