// What a session asks of its neighbours at opening: the initial selection and the window monitor's
// change callbacks of a single-app session.

#include "switcher/AppWindowSwitcher.h"

#include "inventory/AppWindowMonitor.h"
#include "platform/ax/Accessibility.h"
#include "platform/ax/Constants.h"
#include "platform/workspace/Workspace.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "switcher/LiveRefresh.h"
#include "switcher/OpenSession.h"
#include "switcher/SplitController.h"

namespace velmor {

// Chooses the card a new session starts on and ties the window monitor to that session. The app's
// focused window is read through accessibility, matched to a card by window id, then weighed
// against cards already in a split layout. A failed read travels on as an empty optional and ends
// as an ordinary default selection, not as an error. The monitor callback remembers the session
// generation it was installed under, so a generation begun later silences it.
std::optional<uint32_t> AppWindowSwitcher::focusedWindowID(int32_t pid)
{
    const ax::AttributeResult focused =
        ax::copyAttribute(ax::createApplication(pid), ax::kAXFocusedWindowAttribute);
    if (!focused.ok()) return std::nullopt;
    const std::optional<ax::Element> element = focused.value.asElement();
    if (!element) return std::nullopt;
    const ax::WindowResult window = ax::getWindow(*element);
    // A call that succeeds but yields id 0 also counts as no focused window, so 0 is not compared
    // with the cards.
    if (window.status != ax::kAXErrorSuccess || window.wid == 0) return std::nullopt;
    return window.wid;
}

std::optional<int> AppWindowSwitcher::indexOfWindow(const std::vector<AXWindowInfo>& cards, std::optional<uint32_t> wid)
{
    if (!wid) return std::nullopt;
    for (size_t i = 0; i < cards.size(); ++i)
        if (cards[i].windowID == *wid) return int(i);
    return std::nullopt;
}

std::optional<int> AppWindowSwitcher::focusedWindowIndex(const workspace::RunningApplication& app,
                                                         const std::vector<AXWindowInfo>& cards)
{
    return indexOfWindow(cards, focusedWindowID(app.processIdentifier()));
}

int AppWindowSwitcher::splitPreferredSelectionIndex(const std::vector<AXWindowInfo>& cards, std::optional<int> focused,
                                                    bool global)
{
    // A window already tiled into a split layout is the likely next one; the focused one wins among them.
    if (focused && SplitController::splitLayoutKind(cards[size_t(*focused)])) return *focused;
    // With card 1 focused and only card 2 tiled, the result is 2; with both tiled the check above
    // has already returned 1. The global flag changes the log line, not the choice.
    for (size_t i = 0; i < cards.size(); ++i) {
        const std::optional<SplitLayoutKind> kind = SplitController::splitLayoutKind(cards[i]);
        if (!kind) continue;
        if (global)
            appLog(QStringLiteral("[AppWindowSwitcher] 全 App 开窗默认选中已分屏窗口 index=%1 wid=%2").arg(i).arg(cards[i].windowID));
        else
            appLog(QStringLiteral("[AppWindowSwitcher] 开窗默认选中已分屏窗口 index=%1 wid=%2 kind=%3")
                       .arg(i)
                       .arg(cards[i].windowID)
                       .arg(rawValue(*kind)));
        return int(i);
    }
    // An empty card list also gives 0, so the result must not be used as an index before checking
    // that there are cards.
    return focused.value_or(0);
}

int AppWindowSwitcher::initialSelectionIndex(const std::vector<AXWindowInfo>& cards,
                                             const workspace::RunningApplication& app)
{
    return splitPreferredSelectionIndex(cards, focusedWindowIndex(app, cards), false);
}

void AppWindowSwitcher::installAppSessionHooks(const workspace::RunningApplication& app)
{
    AppWindowMonitor& monitor = AppWindowMonitor::shared();
    // Stays set for the whole session; closeSwitcher clears it and then reconciles.
    monitor.suppressReconcileRemoval = true;
    auto weak = weakSelf();
    const int generation = session().generation();
    const int32_t pid = app.processIdentifier();
    monitor.onChange = [weak, generation, pid](const AppWindowChange& change) {
        AppWindowSwitcher* s = alive(weak);
        if (s && s->session().generation() == generation) s->liveRefresh().handleSessionWindowChange(change, pid);
    };
}

} // namespace velmor
