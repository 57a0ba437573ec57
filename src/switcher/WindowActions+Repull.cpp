// After an action has changed windows behind the open panel, the panel shows at once what the action
// believes, and 0.2 s later what the window inventory says. The fresh cards win except where the
// part knows better for now: its own minimizes (while Accessibility agrees), the apps it just
// hid (no new cards for them), and the window of a full-screen write (the system is still animating).

#include "switcher/WindowActions.h"

#include "actions/ActionTrace.h"
#include "platform/ax/Accessibility.h"
#include "platform/ax/Constants.h"
#include "services/AppLog.h"
#include "switcher/OpenSessionState.h"

#include <algorithm>

namespace velmor {

using platform::Value;
using platform::ValueDict;

namespace {

// A re-pull is traced as scheduled, then as applied or dropped. A load that answers after the part
// is gone adds no second entry, so a lone "scheduled" is possible.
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

// An absent app matches no pid, so a session without an app of its own drops a single-app result.
bool hasPID(const std::optional<workspace::RunningApplication>& app, int32_t pid)
{
    return app && app->processIdentifier() == pid;
}

} // namespace

// --- Space and state tests ---

bool WindowActions::staysMinimized(const AXWindowInfo& card)
{
    // Without an element there is nothing to ask, so the session's own record of the minimize
    // stands.
    if (!card.window) return true;
    // Anything that does not read as true counts as no longer minimized, and the callers then
    // clear the session's mark for the window.
    return ax::copyAttribute(*card.window, ax::kAXMinimizedAttribute).value.asBool() == true;
}

// One match is enough: Spaces 3 and 7 against current Spaces 7 and 12 give true. An empty list
// gives false, which is why isWindowOnOtherSpace handles that case before calling this.
bool WindowActions::isAnySpaceShown(const std::vector<uint64_t>& spaces)
{
    const std::vector<uint64_t> current = SkyLight::currentSpaceIDs();
    return std::any_of(spaces.begin(), spaces.end(), [&](uint64_t space) {
        return std::find(current.begin(), current.end(), space) != current.end();
    });
}

// A window assigned to several Spaces counts as being elsewhere only when none of them is shown.
bool WindowActions::isWindowOnOtherSpace(uint32_t wid, std::optional<int> desktopIndex)
{
    const std::vector<uint64_t> spaces = SkyLight::spacesForWindow(wid);
    if (spaces.empty()) return desktopIndex.has_value();
    return !isAnySpaceShown(spaces);
}

// --- After a batch action ---

void WindowActions::refreshAfterBatchAction(bool repull)
{
    // The caller has already changed the cards; this draws that state before any re-read starts.
    host.refreshPanelContent();
    if (!repull) return;
    // Collected now and captured by value, because the cards may change before the delayed steps
    // run. The set comes from the cards' flags, so it also holds apps that were already marked
    // hidden before this action.
    std::set<int32_t> hiddenPIDs;
    for (const AXWindowInfo& card : host.cards())
        if (card.isAppHidden) hiddenPIDs.insert(card.owner.pid);
    // A panel closed and reopened during the delay has another generation, which keeps an old
    // result off the new session's cards.
    const int generation = session.sessionGeneration();
    auto weak = Weak(self);

    if (session.isGlobalSession()) {
        traceRepull(kBatchCause, QStringLiteral("scheduled"));
        dispatch::main().asyncAfter(kActionRepullDelay, [weak, generation, hiddenPIDs] {
            WindowActions* s = alive(weak);
            if (!s || !s->session.isOpenGlobalSession(generation)) return traceRepull(kBatchCause, QStringLiteral("dropped"));
            s->host.startAllAppsInventory(generation, [weak, generation, hiddenPIDs](std::optional<std::vector<AXWindowInfo>> cards) {
                // The result is applied in a main-queue turn of its own, so the part is looked up
                // again there: it may have gone while the inventory ran.
                dispatch::main().async([weak, generation, hiddenPIDs, cards = std::move(cards)] {
                    if (WindowActions* later = alive(weak)) later->applyRepulledAllAppsCards(generation, hiddenPIDs, cards);
                });
            });
        });
        return;
    }
    const std::optional<workspace::RunningApplication> current = host.sessionApp();
    if (!current) return;
    const workspace::RunningApplication app = *current;
    traceRepull(kBatchCause, QStringLiteral("scheduled"), {{QStringLiteral("pid"), Value(app.processIdentifier())}});
    dispatch::main().asyncAfter(kActionRepullDelay, [weak, generation, app, hiddenPIDs] {
        WindowActions* s = alive(weak);
        // Tested before the load to spare useless work, and again in applyRepulledCards because
        // the session can change while the load runs.
        if (!s || !s->session.isPanelOpen() || s->session.sessionGeneration() != generation ||
            !hasPID(s->host.sessionApp(), app.processIdentifier()))
            return traceRepull(kBatchCause, QStringLiteral("dropped"));
        s->host.loadAppWindowsForAction(
            WindowLoadUse::loadAppWindowsForRepull, app,
            [weak, generation, app, hiddenPIDs](const std::vector<AXWindowInfo>& cards, bool observing) {
                if (WindowActions* later = alive(weak))
                    later->applyRepulledCards(generation, app, hiddenPIDs, cards, observing);
            });
    });
}

// The result follows the fresh order, and windows missing from the fresh list disappear. With
// windows 11 and 12 shown and pid 500 hidden, fresh windows 11 and 13 of pid 500 and 20 of pid 600
// give 11, marked hidden, and 20; 13 is left out.
std::vector<AXWindowInfo> WindowActions::mergeRepulledCards(const std::vector<AXWindowInfo>& fresh,
                                                            const std::set<int32_t>& hiddenPIDs)
{
    // These are the cards on the panel when the result arrives, not those from when the re-pull
    // was scheduled.
    std::set<uint32_t> shown;
    for (const AXWindowInfo& card : host.cards()) shown.insert(card.windowID);
    std::vector<AXWindowInfo> merged;
    merged.reserve(fresh.size());
    for (const AXWindowInfo& card : fresh) {
        const bool ofHiddenApp = hiddenPIDs.contains(card.owner.pid);
        // A hidden app's window that the panel did not show is one the hide is about to take away.
        if (ofHiddenApp && !shown.contains(card.windowID)) continue;
        AXWindowInfo kept = card;
        // The inventory may not report the hide yet, so the flag is set again; otherwise the card
        // would flip back to shown.
        if (ofHiddenApp) kept.isAppHidden = true;
        // This step also changes session state: once Accessibility disagrees, the mark is cleared
        // and later re-pulls take the inventory's word for this window.
        if (host.isManuallyMinimized(card.windowID)) {
            if (staysMinimized(card)) kept.isMinimized = true;
            else host.setManuallyMinimized(card.windowID, false);
        }
        merged.push_back(std::move(kept));
    }
    return merged;
}

void WindowActions::applyRepulledCards(int generation, const workspace::RunningApplication& app,
                                       const std::set<int32_t>& hiddenPIDs,
                                       const std::vector<AXWindowInfo>& cards, bool observing)
{
    // An unobserved app or an empty list is no basis for replacing cards, so the panel keeps what
    // the action put there.
    if (!session.isPanelOpen() || session.sessionGeneration() != generation ||
        !hasPID(host.sessionApp(), app.processIdentifier()) || !observing || cards.empty())
        return traceRepull(kBatchCause, QStringLiteral("dropped"));
    placeRepulledCards(mergeRepulledCards(cards, hiddenPIDs), false);
}

void WindowActions::applyRepulledAllAppsCards(int generation, const std::set<int32_t>& hiddenPIDs,
                                              const std::optional<std::vector<AXWindowInfo>>& cards)
{
    // An absent list means the inventory was not delivered; it is dropped just like an empty one.
    if (!session.isOpenGlobalSession(generation) || !cards || cards->empty())
        return traceRepull(kBatchCause, QStringLiteral("dropped"));
    placeRepulledCards(mergeRepulledCards(*cards, hiddenPIDs), false);
}

void WindowActions::placeRepulledCards(const std::vector<AXWindowInfo>& cards, bool afterFullscreen)
{
    const QString cause = afterFullscreen ? kFullscreenCause : kBatchCause;
    // The merge can leave nothing even from a non-empty load, when every fresh window is a new one
    // of a hidden app.
    if (cards.empty()) return traceRepull(cause, QStringLiteral("dropped"));
    // The pictures, the selection and the order comparison are all taken before the host's cards
    // are replaced; afterwards they would describe the new list.
    const ThumbnailsByWindowID thumbnails = host.currentThumbnailsByWindowID();
    const std::vector<AXWindowInfo>& before = host.cards();
    const std::optional<uint32_t> preferred = host.selectedWindowID();
    // Only window numbers and their positions count. Cards 11, 12, 13 against fresh 11, 13 differ
    // in length and reflow, while the same numbers with changed flags are swapped in place.
    const bool sameOrder = std::equal(cards.begin(), cards.end(), before.begin(), before.end(),
                                      [](const AXWindowInfo& a, const AXWindowInfo& b) { return a.windowID == b.windowID; });
    if (sameOrder) {
        host.replaceCards(cards, thumbnails, preferred);
        host.reloadSwitcherContent(false);
    } else if (afterFullscreen) {
        host.reflowPanelAfterActionRepull(cards, thumbnails, preferred);
    } else {
        host.reflowPanelAfterBatchMinimize(cards, thumbnails, preferred);
    }
    host.captureMissingThumbnails(thumbnails);
    traceRepull(cause, QStringLiteral("applied"),
                {{QStringLiteral("cards"), Value(int64_t(host.cards().size()))}, {QStringLiteral("reflow"), Value(!sameOrder)}});
}

// --- After a full-screen write ---

void WindowActions::refreshAfterFullscreenWrite(uint32_t wid, bool target)
{
    host.refreshPanelContent();
    if (session.isGlobalSession()) {
        // Only the full-screen state is passed as expected; the minimized state is left open.
        host.scheduleAllAppsRepullAfterAction(wid, std::nullopt, target);
        return;
    }
    const std::optional<workspace::RunningApplication> current = host.sessionApp();
    if (!current) return;
    const workspace::RunningApplication app = *current;
    const int generation = session.sessionGeneration();
    auto weak = Weak(self);
    traceRepull(kFullscreenCause, QStringLiteral("scheduled"), {{QStringLiteral("wid"), Value(int64_t(wid))}});
    dispatch::main().asyncAfter(kActionRepullDelay, [weak, generation, app, wid, target] {
        WindowActions* s = alive(weak);
        if (!s || !s->session.isPanelOpen() || s->session.sessionGeneration() != generation ||
            !hasPID(s->host.sessionApp(), app.processIdentifier()))
            return traceRepull(kFullscreenCause, QStringLiteral("dropped"));
        s->host.loadAppWindowsForAction(
            WindowLoadUse::loadAppWindowsAfterFullscreen, app,
            [weak, generation, app, wid, target](const std::vector<AXWindowInfo>& cards, bool observing) {
                if (WindowActions* later = alive(weak))
                    later->arbitrateRepulledCardStates(generation, app, wid, target, cards, observing);
            });
    });
}

// Unlike the batch merge, this keeps every fresh card in its place and only corrects flags, so the
// list handed on is never empty.
void WindowActions::arbitrateRepulledCardStates(int generation, const workspace::RunningApplication& app,
                                                uint32_t wid, bool target, const std::vector<AXWindowInfo>& cards,
                                                bool observing)
{
    if (!session.isPanelOpen() || session.sessionGeneration() != generation ||
        !hasPID(host.sessionApp(), app.processIdentifier()) || !observing || cards.empty())
        return traceRepull(kFullscreenCause, QStringLiteral("dropped"));
    std::map<uint32_t, AXWindowInfo> oldByWid;
    for (const AXWindowInfo& card : host.cards()) oldByWid.emplace(card.windowID, card); // the first card wins
    std::vector<AXWindowInfo> decided;
    decided.reserve(cards.size());
    for (const AXWindowInfo& card : cards) {
        AXWindowInfo next = card;
        const auto old = oldByWid.find(card.windowID);
        // Tested first, so the written window takes the target state even if the session also has
        // it marked as minimized.
        if (card.windowID == wid) {
            // The re-read falls within the system's transition: its flags for this window are not news.
            next.isMinimized = false;
            next.isFullscreen = target;
            appLog(QStringLiteral("[AppWindowSwitcher] 全屏转场中重拉，动作窗沿用目标态 wid=%1 target=%2")
                       .arg(wid)
                       .arg(logBool(target)));
        } else if (host.isManuallyMinimized(card.windowID) && !card.isMinimized &&
                   old != oldByWid.end() && old->second.isMinimized) {
            // Reached only when the panel showed the window minimized and the re-read says it is
            // not; Accessibility settles it. A true answer restores the minimized state, any other
            // lets the fresh card stand.
            if (staysMinimized(card)) {
                next.isMinimized = true;
                // A re-read that got the minimized state wrong is not relied on for the
                // full-screen flag either; the panel's earlier value is kept.
                next.isFullscreen = old->second.isFullscreen;
                appLog(QStringLiteral("[AppWindowSwitcher] 动作后重拉沿用已确认最小化态 wid=%1 重拉误报未最小化")
                           .arg(card.windowID));
            } else {
                host.setManuallyMinimized(card.windowID, false);
            }
        }
        decided.push_back(std::move(next));
    }
    placeRepulledCards(decided, true);
}

} // namespace velmor
