// After an action has changed windows behind the open panel, the panel shows at once what the action
// believes, and 0.2 s later what the window inventory says. The fresh cards win except where the
// switcher knows better for now: its own minimizes (while Accessibility agrees), the apps it just
// hid (no new cards for them), and the window of a full-screen write (the system is still animating).

#include "switcher/AppWindowSwitcher.h"

#include "actions/ActionTrace.h"
#include "platform/ax/Accessibility.h"
#include "platform/ax/Constants.h"
#include "services/AppLog.h"
#include "switcher/AllAppsAggregator.h"

#include <algorithm>

namespace velmor {

using platform::Value;
using platform::ValueDict;

namespace {

// Brings the open panel in line with an action in two steps: an immediate redraw from the cards it
// holds, then a delayed reload. The batch and full-screen entry points capture the session
// generation by value, so a result that arrives after the session has changed is dropped and
// traced. Arriving cards first have their flags settled one by one, then go to placeRepulledCards,
// which either swaps them in place or reflows the panel. The set manuallyMinimizedWindowIDs is
// shared by both routes and loses an entry once Accessibility no longer confirms it. A full-screen
// write in a global session is handed to the aggregator instead.
void traceRepull(const QString& cause, const QString& phase, ValueDict extra = {})
{
    ActionTrace::shared().trace(QStringLiteral("repull"), [&] {
        extra.emplace(QStringLiteral("cause"), Value(cause));
        extra.emplace(QStringLiteral("phase"), Value(phase));
        return extra;
    });
}

const QString kBatchCause = QStringLiteral("batch");
const QString kFullscreenCause = QStringLiteral("fullscreen");

// Compares by process identifier only, and an absent app matches nothing, so a session without an
// app fails the check.
bool hasPID(const std::optional<workspace::RunningApplication>& app, int32_t pid)
{
    return app && app->processIdentifier() == pid;
}

} // namespace

// --- Refresh ---

void AppWindowSwitcher::refreshPanelContent()
{
    // Actions can finish after the panel is gone; without a hosting view there is nothing to
    // redraw.
    if (!switcherHostingView) return;
    if (isLiveThumbnailActive()) updateSelectedWindowVideo();
    applySwitcherRootView(*switcherHostingView);
}

// Asks Accessibility for the window's present state instead of trusting the card's own flag. A
// card without a window element cannot be asked, so the switcher's earlier minimize stands;
// otherwise only an attribute that reads as true counts.
bool AppWindowSwitcher::staysMinimized(const AXWindowInfo& card)
{
    if (!card.window) return true;
    return ax::copyAttribute(*card.window, ax::kAXMinimizedAttribute).value.asBool() == true;
}

// True as soon as one of the given spaces is among the current ones. An empty list gives false,
// which is why isWindowOnOtherSpace deals with that case before calling.
bool AppWindowSwitcher::isAnySpaceShown(const std::vector<uint64_t>& spaces)
{
    const std::vector<uint64_t> current = SkyLight::currentSpaceIDs();
    return std::any_of(spaces.begin(), spaces.end(), [&](uint64_t space) {
        return std::find(current.begin(), current.end(), space) != current.end();
    });
}

bool AppWindowSwitcher::isWindowOnOtherSpace(uint32_t wid, std::optional<int> desktopIndex)
{
    const std::vector<uint64_t> spaces = SkyLight::spacesForWindow(wid);
    // With no space reported for the window, the desktop index is the only evidence left: having
    // one counts as being elsewhere, having none as being here.
    if (spaces.empty()) return desktopIndex.has_value();
    return !isAnySpaceShown(spaces);
}

// --- Loaders ---

void AppWindowSwitcher::loadAppWindowsForRepull(const workspace::RunningApplication& app, RepullCompletion completion)
{
    const int32_t pid = app.processIdentifier();
    loadAppWindows(WindowLoadUse::loadAppWindowsForRepull, sessionGeneration, app, false, nullptr,
                   [pid, completion = std::move(completion)](const LoadedWindows& record) {
                       // isObserved runs when the cards arrive, not when the load was requested,
                       // so an app that stopped being observed in between is reported as such and
                       // the receiver drops the result.
                       completion(record.cards, isObserved(pid));
                   });
}

void AppWindowSwitcher::loadAppWindowsAfterFullscreen(const workspace::RunningApplication& app,
                                                      RepullCompletion completion)
{
    const int32_t pid = app.processIdentifier();
    loadAppWindows(WindowLoadUse::loadAppWindowsAfterFullscreen, sessionGeneration, app, false, nullptr,
                   [pid, completion = std::move(completion)](const LoadedWindows& record) {
                       completion(record.cards, isObserved(pid));
                   });
}

// --- After a batch action ---

void AppWindowSwitcher::refreshAfterBatchAction(bool repull)
{
    refreshPanelContent();
    if (!repull) return;
    // Collected now, from the cards as the action left them, because the reload needs to know
    // which apps were hidden at this moment and not 0.2 s later.
    std::set<int32_t> hiddenPIDs;
    for (const AXWindowInfo& card : currentWindows)
        if (card.isAppHidden) hiddenPIDs.insert(card.owner.pid);
    const int generation = sessionGeneration;
    auto weak = weakSelf();

    if (isGlobalSession) {
        traceRepull(kBatchCause, QStringLiteral("scheduled"));
        // The session is checked twice, here after the delay and again when the cards arrive,
        // since it can close or be replaced during either wait. The lambda holds only a weak
        // reference, so a pending reload does not keep the switcher alive.
        dispatch::main().asyncAfter(kActionRepullDelay, [weak, generation, hiddenPIDs] {
            AppWindowSwitcher* s = alive(weak);
            if (!s || !s->isOpenGlobalSession(generation)) return traceRepull(kBatchCause, QStringLiteral("dropped"));
            s->allApps().startAllAppsInventory(generation, false, [weak, generation, hiddenPIDs](std::optional<std::vector<AXWindowInfo>> cards) {
                // The aggregator's answer is passed on to the main queue, so the panel's cards are
                // changed there whatever thread the inventory finished on.
                dispatch::main().async([weak, generation, hiddenPIDs, cards = std::move(cards)] {
                    if (AppWindowSwitcher* later = alive(weak)) later->applyRepulledAllAppsCards(generation, hiddenPIDs, cards);
                });
            });
        });
        return;
    }
    if (!currentApp) return;
    // A copy is taken because currentApp may name another app by the time the delayed block runs;
    // the process identifiers are then compared to detect that.
    const workspace::RunningApplication app = *currentApp;
    traceRepull(kBatchCause, QStringLiteral("scheduled"), {{QStringLiteral("pid"), Value(app.processIdentifier())}});
    dispatch::main().asyncAfter(kActionRepullDelay, [weak, generation, app, hiddenPIDs] {
        AppWindowSwitcher* s = alive(weak);
        if (!s || !s->switcherWindow || s->sessionGeneration != generation ||
            !hasPID(s->currentApp, app.processIdentifier()))
            return traceRepull(kBatchCause, QStringLiteral("dropped"));
        s->loadAppWindowsForRepull(app, [weak, generation, app, hiddenPIDs](const std::vector<AXWindowInfo>& cards,
                                                                            bool observing) {
            if (AppWindowSwitcher* later = alive(weak))
                later->applyRepulledCards(generation, app, hiddenPIDs, cards, observing);
        });
    });
}

// Follows the order of the fresh list and adds the switcher's own knowledge to each card. It also
// prunes manuallyMinimizedWindowIDs, so calling it has an effect beyond the returned list.
// Example: the panel shows windows 11 and 12, and process 500 is in hiddenPIDs. If the fresh list
// has 12 and 13 of process 500, then 12 stays and is marked hidden, while 13 is left out.
std::vector<AXWindowInfo> AppWindowSwitcher::mergeRepulledCards(const std::vector<AXWindowInfo>& fresh,
                                                                const std::set<int32_t>& hiddenPIDs)
{
    std::set<uint32_t> shown;
    for (const AXWindowInfo& card : currentWindows) shown.insert(card.windowID);
    std::vector<AXWindowInfo> merged;
    merged.reserve(fresh.size());
    for (const AXWindowInfo& card : fresh) {
        const bool ofHiddenApp = hiddenPIDs.contains(card.owner.pid);
        // A hidden app's window that the panel did not show is one the hide is about to take away.
        if (ofHiddenApp && !shown.contains(card.windowID)) continue;
        AXWindowInfo kept = card;
        if (ofHiddenApp) kept.isAppHidden = true;
        if (manuallyMinimizedWindowIDs.contains(card.windowID)) {
            // Only ever raises the flag. When Accessibility disagrees, the entry is forgotten and
            // the card keeps whatever the fresh inventory said.
            if (staysMinimized(card)) kept.isMinimized = true;
            else manuallyMinimizedWindowIDs.erase(card.windowID);
        }
        merged.push_back(std::move(kept));
    }
    return merged;
}

void AppWindowSwitcher::applyRepulledCards(int generation, const workspace::RunningApplication& app,
                                           const std::set<int32_t>& hiddenPIDs,
                                           const std::vector<AXWindowInfo>& cards, bool observing)
{
    // An empty list or an app no longer observed is taken as a failed reading, not as news that
    // all windows are gone, so the panel keeps its present cards.
    if (!switcherWindow || sessionGeneration != generation || !hasPID(currentApp, app.processIdentifier()) ||
        !observing || cards.empty())
        return traceRepull(kBatchCause, QStringLiteral("dropped"));
    placeRepulledCards(mergeRepulledCards(cards, hiddenPIDs), false);
}

void AppWindowSwitcher::applyRepulledAllAppsCards(int generation, const std::set<int32_t>& hiddenPIDs,
                                                  const std::optional<std::vector<AXWindowInfo>>& cards)
{
    if (!isOpenGlobalSession(generation) || !cards || cards->empty())
        return traceRepull(kBatchCause, QStringLiteral("dropped"));
    placeRepulledCards(mergeRepulledCards(*cards, hiddenPIDs), false);
}

void AppWindowSwitcher::placeRepulledCards(const std::vector<AXWindowInfo>& cards, bool afterFullscreen)
{
    const QString cause = afterFullscreen ? kFullscreenCause : kBatchCause;
    // The merge can leave nothing even from a filled list, for instance when each fresh card
    // belongs to a hidden app and was not shown before.
    if (cards.empty()) return traceRepull(cause, QStringLiteral("dropped"));
    // Pictures, order and selected window are all read before the cards are replaced, because
    // afterwards they would describe the new list.
    const ThumbnailsByWindowID thumbnails = currentThumbnailsByWindowID();
    const std::vector<uint32_t> before = windowIDs(currentWindows);
    const std::optional<uint32_t> preferred = selectedWindowID();
    // Compares identifiers in sequence, not as a set: 3, 5 against 5, 3 counts as a change and
    // reflows. With equal sequences only flags or titles can differ, so the cards are swapped in
    // place and the layout stays.
    const bool sameOrder = windowIDs(cards) == before;
    if (sameOrder) {
        replaceCards(cards, thumbnails, preferred);
        reloadSwitcherContent(false);
    } else if (afterFullscreen) {
        reflowPanelAfterActionRepull(cards, thumbnails, preferred);
    } else {
        reflowPanelAfterBatchMinimize(cards, thumbnails, preferred);
    }
    captureMissingThumbnails(windowIDsWithThumbnail(thumbnails));
    traceRepull(cause, QStringLiteral("applied"),
                {{QStringLiteral("cards"), Value(int64_t(currentWindows.size()))}, {QStringLiteral("reflow"), Value(!sameOrder)}});
}

// --- After a full-screen write ---

void AppWindowSwitcher::refreshAfterFullscreenWrite(uint32_t wid, bool target)
{
    refreshPanelContent();
    if (isGlobalSession) {
        allApps().scheduleAllAppsRepullAfterAction(wid, std::nullopt, target);
        return;
    }
    if (!currentApp) return;
    const workspace::RunningApplication app = *currentApp;
    const int generation = sessionGeneration;
    auto weak = weakSelf();
    traceRepull(kFullscreenCause, QStringLiteral("scheduled"), {{QStringLiteral("wid"), Value(int64_t(wid))}});
    // Waits and checks the session just like the batch route, but also carries the written window
    // and its target state, which the arbitration needs to overrule the reload.
    dispatch::main().asyncAfter(kActionRepullDelay, [weak, generation, app, wid, target] {
        AppWindowSwitcher* s = alive(weak);
        if (!s || !s->switcherWindow || s->sessionGeneration != generation ||
            !hasPID(s->currentApp, app.processIdentifier()))
            return traceRepull(kFullscreenCause, QStringLiteral("dropped"));
        s->loadAppWindowsAfterFullscreen(app, [weak, generation, app, wid, target](const std::vector<AXWindowInfo>& cards,
                                                                                  bool observing) {
            if (AppWindowSwitcher* later = alive(weak))
                later->arbitrateRepulledCardStates(generation, app, wid, target, cards, observing);
        });
    });
}

// Settles the flags of each fresh card against the card it replaces. The written window is tested
// first, so for it the target state wins even if it is also listed as manually minimized. The
// result keeps the order and number of the fresh cards; a written window missing from them is not
// added back.
void AppWindowSwitcher::arbitrateRepulledCardStates(int generation, const workspace::RunningApplication& app,
                                                    uint32_t wid, bool target, const std::vector<AXWindowInfo>& cards,
                                                    bool observing)
{
    if (!switcherWindow || sessionGeneration != generation || !hasPID(currentApp, app.processIdentifier()) ||
        !observing || cards.empty())
        return traceRepull(kFullscreenCause, QStringLiteral("dropped"));
    const std::map<uint32_t, AXWindowInfo> oldByWid = cardsByWindowID(currentWindows);
    std::vector<AXWindowInfo> decided;
    decided.reserve(cards.size());
    for (const AXWindowInfo& card : cards) {
        AXWindowInfo next = card;
        const auto old = oldByWid.find(card.windowID);
        if (card.windowID == wid) {
            // The re-read falls within the system's transition: its flags for this window are not news.
            next.isMinimized = false;
            // Example: window 7 was just sent to full screen, so target is true. A reload that
            // still reports it as windowed yields a card marked full-screen and not minimized.
            next.isFullscreen = target;
            // Only a real conflict reaches Accessibility: the switcher minimized the window, the
            // old card says minimized and the fresh one does not. If the reload agrees, or the
            // window had no card before, its flags are taken as they are.
            appLog(QStringLiteral("[AppWindowSwitcher] 全屏转场中重拉，动作窗沿用目标态 wid=%1 target=%2")
                       .arg(wid)
                       .arg(logBool(target)));
        } else if (manuallyMinimizedWindowIDs.contains(card.windowID) && !card.isMinimized &&
                   old != oldByWid.end() && old->second.isMinimized) {
            if (staysMinimized(card)) {
                next.isMinimized = true;
                // The full-screen flag comes from the same old card as the minimized state, so the
                // two do not mix readings from different moments.
                next.isFullscreen = old->second.isFullscreen;
                appLog(QStringLiteral("[AppWindowSwitcher] 动作后重拉沿用已确认最小化态 wid=%1 重拉误报未最小化")
                           .arg(card.windowID));
            } else {
                manuallyMinimizedWindowIDs.erase(card.windowID);
            }
        }
        decided.push_back(std::move(next));
    }
    placeRepulledCards(decided, true);
}

} // namespace velmor
