/*
 * Stands in for a real windowing system by keeping windows, status items, alerts and menus as
 * plain in-memory state. Windows live in a model keyed by window number, with content widgets and
 * event receivers held beside it under the same number, so a window has to be added before it can
 * be updated or receive events. Queries return states as presented at the current uptime, not as
 * stored. Modal calls do not wait for a user: they take answers queued beforehand, so those must
 * be queued before the alert or menu runs. Visible effects and simulated user actions are reported
 * to the desktop through record().
 */
#include "platform/sim/WindowingBackend.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/screens/Screens.h"
#include "platform/screens/StatusItem.h"
#include "platform/sim/Desktop.h"

#include <algorithm>

namespace velmor::sim {

using platform::Value;
using platform::ValueArray;
using platform::ValueDict;

namespace {

const QString kEscape = QStringLiteral("\x1b");

// The button Escape presses: its own key equivalent, else a button named Cancel.
std::optional<int> escapeButton(const screens::AlertSpec& alert)
{
    // Two full passes make a key equivalent beat a title wherever the buttons stand: with Cancel
    // (no key) at 0 and another button holding Escape at 1, the result is 1.
    for (size_t i = 0; i < alert.buttons.size(); ++i)
        if (alert.buttons[i].keyEquivalent == kEscape) return int(i);
    for (size_t i = 0; i < alert.buttons.size(); ++i) {
        const QString& t = alert.buttons[i].title;
        if (t == QStringLiteral("Cancel") || t == QStringLiteral("取消")) return int(i);
    }
    return std::nullopt;
}

Value alertValue(const screens::AlertSpec& alert)
{
    ValueArray buttons;
    for (const screens::AlertButton& b : alert.buttons)
        buttons.push_back(Value(ValueDict{{QStringLiteral("title"), Value(b.title)},
                                          {QStringLiteral("keyEquivalent"), Value(b.keyEquivalent)}}));
    return Value(ValueDict{{QStringLiteral("style"), Value(int(alert.style))},
                           {QStringLiteral("messageText"), Value(alert.messageText)},
                           {QStringLiteral("informativeText"), Value(alert.informativeText)},
                           {QStringLiteral("buttons"), Value(buttons)}});
}

// Separators keep their place as "-", so positions in the recorded list match the indexes of the
// menu.
ValueArray menuTitles(const std::vector<screens::MenuItem>& items)
{
    ValueArray out;
    for (const screens::MenuItem& i : items) out.push_back(Value(i.isSeparator ? QStringLiteral("-") : i.title));
    return out;
}

} // namespace

// Reports a call under the "screens" group with this process's own pid. The arguments are moved
// out when the lambda runs, so it can supply them only once.
void WindowingBackend::record(const QString& call, ValueDict args, Value result)
{
    const Desktop::Call c{QStringLiteral("screens"), call, {}, desktop.ownPid(), std::nullopt, false};
    desktop.finish(c, [&] { return std::move(args); }, result);
}

// --- Windows ---

uint32_t WindowingBackend::addWindow(const screens::WindowState& state)
{
    screens::WindowState s = state;
    // Overwrites whatever number the caller passed; the returned number is the key for all later
    // calls on this window.
    s.windowNumber = nextWindowNumber++;
    model[s.windowNumber] = s;
    return s.windowNumber;
}

void WindowingBackend::setWindowContent(uint32_t windowNumber, QWidget* content)
{
    if (content) contents[windowNumber] = content;
    else contents.erase(windowNumber);
}

// Replaces the whole stored state, but only a change of visibility is recorded; a move or a level
// change alone leaves no record. An unknown number is ignored.
void WindowingBackend::updateWindow(const screens::WindowState& state)
{
    auto it = model.find(state.windowNumber);
    if (it == model.end()) return;
    // Must be read before the assignment below, which overwrites the old visibility.
    const bool wasVisible = it->second.isVisible;
    it->second = state;
    if (state.isVisible != wasVisible)
        record(state.isVisible ? QStringLiteral("orderFront") : QStringLiteral("orderOut"),
               {{QStringLiteral("window"), Value(state.role)}, {QStringLiteral("level"), Value(state.level)}});
    // Runs only on the step from hidden to visible, after the new state is stored and orderFront
    // is recorded.
    if (state.isVisible && !wasVisible) runAfterMap();
}

void WindowingBackend::removeWindow(uint32_t windowNumber)
{
    auto it = model.find(windowNumber);
    if (it == model.end()) return;
    // Removing a visible window counts as ordering it out. The record reads the role and level
    // from the entry, so it has to come before the erase.
    if (it->second.isVisible)
        record(QStringLiteral("orderOut"), {{QStringLiteral("window"), Value(it->second.role)},
                                            {QStringLiteral("level"), Value(it->second.level)}});
    model.erase(it);
    contents.erase(windowNumber);
    receivers.erase(windowNumber);
}

void WindowingBackend::setEventReceiver(uint32_t windowNumber, screens::EventReceiver* receiver)
{
    // A receiver is kept only for a window in the model; a null receiver or an unknown number
    // clears the entry instead.
    if (receiver && model.count(windowNumber)) receivers[windowNumber] = receiver;
    else receivers.erase(windowNumber);
}

std::optional<screens::WindowState> WindowingBackend::window(uint32_t windowNumber) const
{
    auto it = model.find(windowNumber);
    if (it == model.end()) return std::nullopt;
    return it->second.presentedAt(dispatch::uptime());
}

std::optional<screens::WindowState> WindowingBackend::keyWindow() const
{
    for (const auto& [n, s] : model)
        if (s.isVisible && s.isKey) return s.presentedAt(dispatch::uptime());
    return std::nullopt;
}

std::optional<screens::WindowState> WindowingBackend::windowAt(platform::ScreenPoint point, Levels levels) const
{
    // A window in the middle of a frame animation is hit where it is shown now.
    std::optional<screens::WindowState> top;
    const double now = dispatch::uptime();
    for (const auto& [n, stored] : model) {
        const screens::WindowState s = stored.presentedAt(now);
        if (!s.isVisible || s.ignoresMouseEvents || !s.frame.contains(point)) continue;
        // Both sides are booleans, so a window passes only when they agree: one exactly at the
        // normal level is skipped when panels are asked for, and one above it is skipped
        // otherwise.
        if ((s.level > screens::kNormalWindowLevel) != (levels == Levels::panels)) continue;
        // The higher level wins, then the later order stamp: at equal levels, stamp 9 beats stamp
        // 5. On a full tie the window met first stays.
        if (!top || s.level > top->level || (s.level == top->level && s.orderStamp > top->orderStamp)) top = s;
    }
    return top;
}

// True means a receiver was registered and called, not that it acted on the event.
bool WindowingBackend::sendEvent(uint32_t windowNumber, const events::AppEvent& event)
{
    auto it = receivers.find(windowNumber);
    if (it == receivers.end()) return false;
    screens::EventReceiver* receiver = it->second; // the handler may remove windows
    receiver->sendEvent(event);
    return true;
}

// Text goes to the visible key window; without one, or if it has no receiver, nothing is delivered
// and the result is false.
bool WindowingBackend::insertText(const QString& text)
{
    const std::optional<screens::WindowState> key = keyWindow();
    if (!key) return false;
    auto it = receivers.find(key->windowNumber);
    if (it == receivers.end()) return false;
    it->second->insertText(text);
    return true;
}

std::vector<screens::WindowState> WindowingBackend::windows()
{
    std::vector<screens::WindowState> out;
    // One timestamp for the whole list, so windows in mid-animation are all shown at the same
    // instant.
    const double now = dispatch::uptime();
    for (const auto& [n, s] : model) out.push_back(s.presentedAt(now));
    // Visible windows come first, then higher levels, then later order stamps, which gives a
    // front-to-back list.
    std::stable_sort(out.begin(), out.end(), [](const screens::WindowState& a, const screens::WindowState& b) {
        if (a.isVisible != b.isVisible) return a.isVisible;
        if (a.level != b.level) return a.level > b.level;
        return a.orderStamp > b.orderStamp;
    });
    return out;
}

QWidget* WindowingBackend::content(uint32_t windowNumber) const
{
    auto it = contents.find(windowNumber);
    return it == contents.end() ? nullptr : it->second;
}

// --- Status bar ---

int WindowingBackend::addStatusItem(std::function<void(int)> onChoose)
{
    Item item;
    item.id = nextItemId++;
    item.onChoose = std::move(onChoose);
    items.push_back(std::move(item));
    record(QStringLiteral("addStatusItem"), {});
    return items.back().id;
}

void WindowingBackend::updateStatusItem(int id, const screens::StatusItemState& state)
{
    for (Item& item : items)
        if (item.id == id) item.state = state;
}

void WindowingBackend::removeStatusItem(int id)
{
    auto it = std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.id == id; });
    if (it == items.end()) return;
    items.erase(it);
    record(QStringLiteral("removeStatusItem"), {});
}

std::optional<platform::ScreenRect> WindowingBackend::statusItemButtonFrame(int id)
{
    // The menu bar runs along the top of the primary screen; items sit from the right edge leftwards.
    const auto all = screens::screens();
    if (all.empty()) return std::nullopt;
    auto it = std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.id == id; });
    if (it == items.end()) return std::nullopt;
    const platform::ScreenRect frame = all.front().frame;
    // The bar is the strip between the tops of the full and the visible frame, at least 22 high.
    // With tops at 900 and 875 it is 25 high and starts at y 875.
    const double barHeight = std::max(22.0, frame.maxY() - all.front().visibleFrame.maxY());
    // The slot is the item's position in the list, not its id, so removing an item moves the later
    // ones to the right. With a right edge of 1440, the second item gets x = 1440 - 120 - 30 =
    // 1290.
    const double index = double(it - items.begin());
    return platform::ScreenRect{frame.maxX() - 120 - 30 * index, frame.maxY() - barHeight, 24, barHeight};
}

std::vector<screens::StatusItemState> WindowingBackend::statusItems() const
{
    std::vector<screens::StatusItemState> out;
    for (const Item& item : items) out.push_back(item.state);
    return out;
}

// Acts on the first status item only. An index out of range, a separator or a disabled entry gives
// false and records nothing.
bool WindowingBackend::chooseStatusMenuItem(int index)
{
    if (items.empty()) return false;
    const Item& item = items.front();
    if (index < 0 || index >= int(item.state.menu.size())) return false;
    const screens::MenuItem& chosen = item.state.menu[size_t(index)];
    if (chosen.isSeparator || !chosen.isEnabled) return false;
    // Recorded before the callback, since chosen refers into the item's menu, which the action may
    // destroy.
    record(QStringLiteral("chooseStatusMenuItem"), {{QStringLiteral("title"), Value(chosen.title)}});
    const auto onChoose = item.onChoose; // the action may remove the item
    if (onChoose) onChoose(index);
    return true;
}

bool WindowingBackend::clickStatusItem()
{
    if (items.empty()) return false;
    record(QStringLiteral("clickStatusItem"), {});
    const auto onChoose = items.front().onChoose; // the action may remove the item
    // A click on the button uses the same callback as a menu choice, told apart by this constant
    // in place of a menu index.
    if (onChoose) onChoose(screens::StatusItem::kButtonClicked);
    return true;
}

bool WindowingBackend::chooseStatusMenuItem(const QString& title)
{
    if (items.empty()) return false;
    const auto& menu = items.front().state.menu;
    // The first entry with this title decides: if it is disabled, the index overload returns false
    // and later entries with the same title are not tried.
    for (size_t i = 0; i < menu.size(); ++i)
        if (!menu[i].isSeparator && menu[i].title == title) return chooseStatusMenuItem(int(i));
    return false;
}

// --- Modal UI ---

void WindowingBackend::queueAlertAnswer(AlertAnswer answer) { alertAnswers.push_back(answer); }

void WindowingBackend::setAlertResponder(std::function<AlertAnswer(const screens::AlertSpec&)> responder)
{
    alertResponder = std::move(responder);
}

void WindowingBackend::queueMenuChoice(std::optional<int> index) { menuChoices.push_back(index); }

// Turns an answer into a modal response: button 2 gives kAlertFirstButtonReturn + 2. An index out
// of range, or a key that no button takes, gives kModalResponseAbort.
int WindowingBackend::responseFor(const screens::AlertSpec& alert, const AlertAnswer& answer)
{
    std::optional<int> index;
    switch (answer.kind) {
    case AlertAnswer::Kind::button:
        if (answer.buttonIndex >= 0 && answer.buttonIndex < int(alert.buttons.size())) index = answer.buttonIndex;
        break;
    case AlertAnswer::Kind::returnKey:
        for (size_t i = 0; i < alert.buttons.size() && !index; ++i)
            if (alert.buttons[i].keyEquivalent == QStringLiteral("\r")) index = int(i);
        break;
    case AlertAnswer::Kind::escapeKey: index = escapeButton(alert); break;
    }
    return index ? screens::kAlertFirstButtonReturn + *index : screens::kModalResponseAbort;
}

int WindowingBackend::runModalAlert(const screens::AlertSpec& alert)
{
    alerts.push_back(alert);
    // Set while the answer is being picked, so it holds during the responder's run, and cleared
    // before the call is recorded.
    tracking = true;
    std::optional<AlertAnswer> answer;
    // Queued answers are used first, oldest first and once each; the responder is asked only when
    // the queue is empty. With neither, the alert ends as aborted.
    if (!alertAnswers.empty()) {
        answer = alertAnswers.front();
        alertAnswers.pop_front();
    } else if (alertResponder) {
        answer = alertResponder(alert);
    }
    tracking = false;
    const int response = answer ? responseFor(alert, *answer) : screens::kModalResponseAbort;
    record(QStringLiteral("runModalAlert"), {{QStringLiteral("alert"), alertValue(alert)}}, Value(response));
    return response;
}

// An empty queue and a queued nullopt both mean that nothing was chosen. A queued index is
// returned as it is, without a check against the menu's size.
std::optional<int> WindowingBackend::popUpMenu(const std::vector<screens::MenuItem>& menu, platform::ScreenPoint location,
                                               Qt::LayoutDirection direction)
{
    std::optional<int> choice;
    if (!menuChoices.empty()) {
        choice = menuChoices.front();
        menuChoices.pop_front();
    }
    record(QStringLiteral("popUpMenu"),
           {{QStringLiteral("items"), Value(menuTitles(menu))}, {QStringLiteral("x"), Value(location.x)},
            {QStringLiteral("y"), Value(location.y)}, {QStringLiteral("rightToLeft"), Value(direction == Qt::RightToLeft)}},
           choice ? Value(*choice) : Value());
    return choice;
}

// --- Application callbacks ---

void WindowingBackend::setReopenHandler(std::function<void(bool)> handler) { reopenHandler = std::move(handler); }

void WindowingBackend::reopen()
{
    // Visibility is sampled now, so the handler gets the state at the time of the request even if
    // windows change before it runs.
    bool anyVisible = false;
    for (const auto& [n, s] : model) anyVisible = anyVisible || s.isVisible;
    std::weak_ptr<bool> weak = alive;
    // The handler runs later on the main queue, when this object may be gone. The weak pointer is
    // therefore tested before any member is read through this. The handler is looked up at that
    // point, so one set after reopen() is still called.
    dispatch::main().async([this, weak, anyVisible] {
        if (weak.lock() && reopenHandler) reopenHandler(anyVisible);
    });
}

} // namespace velmor::sim
