// What a session asks of its neighbours at opening: the initial selection and the window monitor's
// change callbacks of a single-app session.

#include "switcher/SessionLifeCycle.h"

#include "inventory/AppWindowMonitor.h"
#include "platform/ax/Accessibility.h"
#include "platform/ax/Constants.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/workspace/Workspace.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "switcher/LiveRefresh.h"
#include "switcher/OpenSession.h"
#include "switcher/SessionLifeCycleHost.h"
#include "switcher/SplitController.h"

namespace velmor {

// Picks the card a new session highlights and connects the window monitor to live refresh when the
// session belongs to one app. The selection is a chain: accessibility gives the focused window's
// id, the id is looked up among the cards, and the index goes to a rule that prefers a card
// already in a split layout. A single-app session asks its own app for the focused window, an
// all-apps session asks the frontmost app. A failed step yields no index rather than an error, and
// the chain then ends at 0.
std::optional<uint32_t> SessionLifeCycle::focusedWindowID(int32_t pid)
{
    const ax::AttributeResult focused =
        ax::copyAttribute(ax::createApplication(pid), ax::kAXFocusedWindowAttribute);
    if (!focused.ok()) return std::nullopt;
    const std::optional<ax::Element> element = focused.value.asElement();
    if (!element) return std::nullopt;
    const ax::WindowResult window = ax::getWindow(*element);
    // A successful call that returns id 0 also counts as no window, so 0 is never looked up among
    // the cards.
    if (window.status != ax::kAXErrorSuccess || window.wid == 0) return std::nullopt;
    return window.wid;
}

// Without an id, or when the focused window has no card, there is no index. The first match wins.
std::optional<int> SessionLifeCycle::indexOfWindow(const std::vector<AXWindowInfo>& cards, std::optional<uint32_t> wid)
{
    if (!wid) return std::nullopt;
    for (size_t i = 0; i < cards.size(); ++i)
        if (cards[i].windowID == *wid) return int(i);
    return std::nullopt;
}

std::optional<int> SessionLifeCycle::focusedWindowIndex(const workspace::RunningApplication& app,
                                                        const std::vector<AXWindowInfo>& cards)
{
    return indexOfWindow(cards, focusedWindowID(app.processIdentifier()));
}

// A given focused index must lie inside cards, as it is used unchecked. With focused 2 not split
// and cards 1 and 3 split the result is 1; with no split card it is 2; without a focused one it is
// 0, even for empty cards. The global flag changes only the log line.
int SessionLifeCycle::splitPreferredSelectionIndex(const std::vector<AXWindowInfo>& cards, std::optional<int> focused,
                                                   bool global)
{
    // A window already tiled into a split layout is the likely next one; the focused one wins among them.
    if (focused && SplitController::splitLayoutKind(cards[size_t(*focused)])) return *focused;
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
    return focused.value_or(0);
}

std::optional<uint32_t> SessionLifeCycle::frontmostFocusedWindowID()
{
    const std::optional<workspace::RunningApplication> front = workspace::frontmostApplication();
    return front ? focusedWindowID(front->processIdentifier()) : std::nullopt;
}

int SessionLifeCycle::initialGlobalSelectionIndex(const std::vector<AXWindowInfo>& cards)
{
    return splitPreferredSelectionIndex(cards, indexOfWindow(cards, frontmostFocusedWindowID()), true);
}

int SessionLifeCycle::initialSelectionIndex(const std::vector<AXWindowInfo>& cards,
                                            const workspace::RunningApplication& app)
{
    return splitPreferredSelectionIndex(cards, focusedWindowIndex(app, cards), false);
}

void SessionLifeCycle::installAppSessionHooks(const workspace::RunningApplication& app)
{
    AppWindowMonitor& monitor = AppWindowMonitor::shared();
    monitor.suppressReconcileRemoval = true;
    const Weak weak = self;
    // The number is captured at installation, so the caller must have begun the session's
    // generation first. A change that arrives once another generation runs is dropped.
    const int generation = host.session().generation();
    const int32_t pid = app.processIdentifier();
    monitor.onChange = [weak, generation, pid](const AppWindowChange& change) {
        SessionLifeCycle* s = alive(weak);
        if (s && s->host.session().generation() == generation)
            s->host.liveRefresh().handleSessionWindowChange(change, pid);
    };
}

} // namespace velmor
