// What a session asks of its neighbours at opening and closing: the initial selection, the window
// monitor's change callbacks and a global session's created and destroyed windows.
//
// FIXME: least form. A single-app session's initial selection is the focused window's card (split
// layouts are not preferred yet).

#include "switcher/AppWindowSwitcher.h"

#include "inventory/AppWindowMonitor.h"
#include "platform/ax/Accessibility.h"
#include "platform/ax/Constants.h"
#include "platform/workspace/Workspace.h"
#include "services/EntryTrace.h"

namespace velmor {

namespace {

int indexOfWindow(const std::vector<AXWindowInfo>& cards, std::optional<uint32_t> wid)
{
    if (!wid) return 0;
    for (size_t i = 0; i < cards.size(); ++i)
        if (cards[i].windowID == *wid) return int(i);
    return 0;
}

} // namespace

std::optional<uint32_t> AppWindowSwitcher::focusedWindowID(int32_t pid)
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

int AppWindowSwitcher::initialSelectionIndex(const std::vector<AXWindowInfo>& cards,
                                             const workspace::RunningApplication& app)
{
    return indexOfWindow(cards, focusedWindowID(app.processIdentifier()));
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

void AppWindowSwitcher::handleGlobalSessionWindowChange(const AppWindowChange& change)
{
    if (!isGlobalSession) return;
    if (change.kind == AppWindowChange::Kind::created || change.kind == AppWindowChange::Kind::destroyed)
        handleGlobalWindowChange(change.windowID, change.kind, sessionGeneration);
}

} // namespace velmor
