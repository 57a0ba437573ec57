// What a session asks of its neighbours at opening and closing: the initial selection, the window
// monitor's change callbacks and the all-apps observers.
//
// FIXME: least forms. The initial selection is the focused window's card (split layouts are not
// preferred yet); a global session's window changes and the temporary observers come with the
// all-apps panel.

#include "switcher/AppWindowSwitcher.h"

#include "inventory/AppWindowMonitor.h"
#include "platform/ax/Accessibility.h"
#include "platform/ax/Constants.h"
#include "platform/workspace/Workspace.h"
#include "services/EntryTrace.h"

namespace velmor {

namespace {

std::optional<uint32_t> focusedWindowID(int32_t pid)
{
    const ax::AttributeResult focused =
        ax::copyAttribute(ax::createApplication(pid), ax::kAXFocusedWindowAttribute);
    if (!focused.ok()) return std::nullopt;
    const std::optional<ax::Element> element = focused.value.asElement();
    if (!element) return std::nullopt;
    const ax::WindowResult window = ax::getWindow(*element);
    if (window.status != ax::kAXErrorSuccess || window.wid == 0) return std::nullopt;
    return window.wid;
}

int indexOfWindow(const std::vector<AXWindowInfo>& cards, std::optional<uint32_t> wid)
{
    if (!wid) return 0;
    for (size_t i = 0; i < cards.size(); ++i)
        if (cards[i].windowID == *wid) return int(i);
    return 0;
}

} // namespace

int AppWindowSwitcher::initialSelectionIndex(const std::vector<AXWindowInfo>& cards,
                                             const workspace::RunningApplication& app)
{
    return indexOfWindow(cards, focusedWindowID(app.processIdentifier()));
}

int AppWindowSwitcher::initialGlobalSelectionIndex(const std::vector<AXWindowInfo>& cards)
{
    const std::optional<workspace::RunningApplication> front = workspace::frontmostApplication();
    return front ? indexOfWindow(cards, focusedWindowID(front->processIdentifier())) : 0;
}

void AppWindowSwitcher::installAppSessionHooks(const workspace::RunningApplication& app)
{
    AppWindowMonitor& monitor = AppWindowMonitor::shared();
    monitor.suppressReconcileRemoval = true;
    auto weak = weakSelf();
    const int generation = sessionGeneration;
    const int32_t pid = app.processIdentifier();
    monitor.onChange = [weak, generation, pid](const AppWindowChange& change) {
        AppWindowSwitcher* s = alive(weak);
        if (s && s->sessionGeneration == generation) s->handleSessionWindowChange(change, pid);
    };
}

void AppWindowSwitcher::handleGlobalSessionWindowChange(const AppWindowChange& change) { (void)change; }

void AppWindowSwitcher::attachTemporaryObservers(const std::vector<AXWindowInfo>& cards) { (void)cards; }

void AppWindowSwitcher::resetGlobalSessionState()
{
    if (!isGlobalSession && temporarilyAttachedPIDs.empty()) return;
    isGlobalSession = false;
    allAppsInventoryInFlight = false;
    globallyClosedWindowIDs.clear();
}

} // namespace velmor
