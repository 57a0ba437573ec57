// The minimize key and the batch minimize. The cards show the outcome as soon as the commands are
// issued; the window server's answer, read behind the commands on their queue, corrects a card whose
// window did not follow. Every path that gives a minimize up releases the frozen picture again.

#include "switcher/AppWindowSwitcher.h"

#include "actions/ActionTrace.h"
#include "inventory/SkyLightState.h"
#include "platform/workspace/Workspace.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "thumbnails/SwitcherThumbnailCache.h"

#include <algorithm>

namespace velmor {

using platform::Value;
using platform::ValueDict;

namespace {

// Runs a minimize in three stages: the main thread picks the cards and freezes their pictures, a
// background queue resolves missing window elements, and the main thread issues the commands and
// marks the cards. The key goes through prepareMinimize, finishMinimizePreparation and
// toggleMinimize, the batch through resolveBatchMinimizeTargets and finishBatchMinimize. Both meet
// in verifyMinimizeOutcome, which takes the state each card was just given and lets
// applyVerifiedMinimizeStates correct it. The card's isMinimized flag, manuallyMinimizedWindowIDs
// and the freeze describe the same window and have to change together.
constexpr auto kMinimizedReason = SwitcherThumbnailCache::FrozenReason::minimized;

// Gives up the freeze under the same reason that freezeLastFrames was given when the minimize
// began.
void releaseMinimizeFreeze(uint32_t wid)
{
    SwitcherThumbnailCache::unfreezeWindow(SwitcherThumbnailCache::bits(kMinimizedReason), wid);
}

// The orderedOut entry carries the minimized state that was read back; the phase tells whether
// that state agreed with the card or replaced its flag.
void traceMinimizeCard(const QString& phase, uint32_t wid, bool minimized)
{
    ActionTrace::shared().trace(QStringLiteral("minimize"), [&] {
        return ValueDict{{QStringLiteral("wid"), Value(int64_t(wid))},
                         {QStringLiteral("phase"), Value(phase)},
                         {QStringLiteral("orderedOut"), Value(minimized)}};
    });
}

QString optionalIndexText(const std::optional<int>& index)
{
    return index ? QStringLiteral("Optional(%1)").arg(*index) : QStringLiteral("nil");
}

} // namespace

// --- Shared helpers of the card actions ---

std::optional<workspace::RunningApplication> AppWindowSwitcher::actionApp(const AXWindowInfo& card) const
{
    // The card's own process comes first, so a card of another app is not acted on through
    // currentApp. That one stands in only when no running app is found for the card's pid, and it
    // can be empty as well.
    if (std::optional<workspace::RunningApplication> app = workspace::runningApplication(card.owner.pid)) return app;
    return currentApp;
}

// A result of 0 means that no app was found; prepareMinimize does no element lookup for it.
int32_t AppWindowSwitcher::actionPID(const AXWindowInfo& card) const
{
    const std::optional<workspace::RunningApplication> app = actionApp(card);
    return app ? app->processIdentifier() : 0;
}

// Blocks the caller until the inventory queue has run the lookup, so both callers here run it away
// from the main thread. The repair generation is read before the wait and so belongs to the moment
// of the request, not to the moment the lookup gets its turn.
std::optional<ax::Element> AppWindowSwitcher::resolveWindowElement(int32_t pid, uint32_t wid)
{
    const uint64_t generation = SkyLight::repairGeneration(pid);
    dispatch::Queue inventory;
    {
        // The guard covers only fetching the queue. Holding it across the blocking call below
        // could lock up against work on that queue that needs the same guard.
        auto guard = SkyLight::state().guard();
        inventory = SkyLight::inventoryQueue(pid);
    }
    return inventory.syncResult([&] { return SkyLight::resolveElement(pid, wid, generation); });
}

dispatch::Queue AppWindowSwitcher::minimizePreparationQueue()
{
    if (!minimizePreparation.isValid())
        minimizePreparation = dispatch::queue(QStringLiteral("com.velmor.minimize-preparation"), dispatch::QoS::userInitiated);
    return minimizePreparation;
}

// --- Minimize key ---

void AppWindowSwitcher::minimizeSelectedWindow()
{
    if (!enterCardAction(QStringLiteral("minimizeSelectedWindow"), &AppWindowSwitcher::minimizeSelectedWindow)) return;
    consumePendingNavigationCapture();
    if (currentIndex < 0 || size_t(currentIndex) >= currentWindows.size()) {
        closeSwitcher();
        return;
    }
    // A copy, because the card goes on to another queue while currentWindows can change on this
    // one.
    const AXWindowInfo card = currentWindows[size_t(currentIndex)];
    if (card.isFullscreen) {
        // A full-screen window's minimize button is greyed out; the key follows it.
        appLog(QStringLiteral("[AppWindowSwitcher] 最小化被黄灯置灰语义拦截 wid=%1 全屏=true").arg(card.windowID));
        return;
    }
    const int32_t pid = actionPID(card);
    // The picture is frozen before any background work, while the window is still shown. From here
    // on finishMinimizePreparation has to release it wherever it gives up. A card already
    // minimized is about to be restored and needs no freeze.
    if (!card.isMinimized) freezeLastFrames({card.windowID}, kMinimizedReason);
    else pauseLiveThumbnailRefresh();
    // The token records which session the key was pressed in, so that a late answer can be told
    // from one for the current session.
    minimizePreparationQueue().async([weak = weakSelf(), wid = card.windowID, card, pid, token = sessionOwnershipToken] {
        prepareMinimize(weak, wid, card, pid, token);
    });
}

// Works out off the main thread what the command needs. For a window on another space the card's
// element is passed on even if empty, since the finish refuses such a window before it looks at
// the element. With no element and a pid of 0 the result stays empty and the finish gives up.
void AppWindowSwitcher::prepareMinimize(const std::weak_ptr<AppWindowSwitcher*>& weak, uint32_t wid,
                                        const AXWindowInfo& card, int32_t pid, const QUuid& token)
{
    const bool onOtherSpace = isWindowOnOtherSpace(wid, card.desktopIndex);
    std::optional<ax::Element> element;
    if (onOtherSpace || card.window) element = card.window;
    else if (pid != 0) element = resolveWindowElement(pid, wid);
    dispatch::main().async([weak, element, wid, onOtherSpace, token] {
        if (AppWindowSwitcher* s = alive(weak)) s->finishMinimizePreparation(element, wid, onOtherSpace, token);
    });
}

void AppWindowSwitcher::finishMinimizePreparation(const std::optional<ax::Element>& element, uint32_t wid,
                                                  bool onOtherSpace, const QUuid& token)
{
    // The card is looked up again by window ID, because its position may have changed or the card
    // may have gone while the element was being resolved.
    const std::optional<size_t> index = cardIndex(wid);
    if (token != sessionOwnershipToken || !switcherWindow || !index) {
        releaseMinimizeFreeze(wid);
        return;
    }
    AXWindowInfo& card = currentWindows[*index];
    // Tested before the element, so the user gets the HUD for a window on another space even when
    // no element was found.
    if (onOtherSpace) {
        releaseMinimizeFreeze(wid);
        appLog(QStringLiteral("[AppWindowSwitcher] 其他空间卡片禁止最小化，拦截 wid=%1 desktopIndex=%2")
                   .arg(wid)
                   .arg(optionalIndexText(card.desktopIndex)));
        showCrossSpaceBlockedHUD();
        return;
    }
    // Asked a second time: the window may have become full screen since the key was pressed.
    if (card.isFullscreen) {
        releaseMinimizeFreeze(wid);
        return;
    }
    if (!element) {
        releaseMinimizeFreeze(wid);
        appLog(QStringLiteral("[AppWindowSwitcher] 最小化按需解析 AX 元素失败，弹窗保持原状 windowID=%1").arg(wid));
        return;
    }
    // Kept on the card, so the next minimize or restore of it skips the lookup in prepareMinimize.
    card.window = element;
    pauseLiveThumbnailRefresh();
    toggleMinimize(wid, *element);
}

// Issues the command for the opposite of the card's present state and then shows that state at
// once. For a card not yet minimized the ID is added, the flag becomes true and the expected state
// is true; the freeze stays for as long as it is minimized. A restore removes the ID and releases
// the freeze.
void AppWindowSwitcher::toggleMinimize(uint32_t wid, const ax::Element& element)
{
    const std::optional<size_t> index = cardIndex(wid);
    if (!index) return;
    const bool wasMinimized = currentWindows[*index].isMinimized;
    if (!wasMinimized) {
        minimizeWindowOnQueue(element, actionPID(currentWindows[*index]), wid);
        manuallyMinimizedWindowIDs.insert(wid);
    } else {
        unminimizeWindowOnQueue(element);
        manuallyMinimizedWindowIDs.erase(wid);
        releaseMinimizeFreeze(wid);
    }
    // Set before the verification is asked for, because applyVerifiedMinimizeStates skips a card
    // whose flag differs from the expected state.
    currentWindows[*index].isMinimized = !wasMinimized;
    verifyMinimizeOutcome({{wid, !wasMinimized}});
    refreshPanelContent();
}

// --- Verification ---

void AppWindowSwitcher::verifyMinimizeOutcome(const std::map<uint32_t, bool>& expected)
{
    if (expected.empty()) return;
    std::vector<uint32_t> wids;
    wids.reserve(expected.size());
    for (const auto& [wid, minimized] : expected) wids.push_back(wid);
    // The session's generation travels with the request, so an answer that arrives in a later
    // session is dropped whole.
    readMinimizedStates(wids, [weak = weakSelf(), generation = sessionGeneration,
                               expected](const std::map<uint32_t, bool>& verified) {
        if (AppWindowSwitcher* s = alive(weak)) s->applyVerifiedMinimizeStates(generation, expected, verified);
    });
}

void AppWindowSwitcher::applyVerifiedMinimizeStates(int generation, const std::map<uint32_t, bool>& expected,
                                                    const std::map<uint32_t, bool>& verified)
{
    if (!switcherWindow || sessionGeneration != generation) return;
    bool changed = false;
    for (const auto& [wid, wanted] : expected) {
        const auto found = verified.find(wid);
        // No answer for a window is not taken as a failure; its card keeps the state it was given.
        if (found == verified.end()) continue;
        const std::optional<size_t> index = cardIndex(wid);
        // A card the user changed since the command keeps what the user made of it.
        if (!index || currentWindows[*index].isMinimized != wanted) continue;
        const bool actual = found->second;
        if (actual == wanted) {
            traceMinimizeCard(QStringLiteral("verified"), wid, actual);
            continue;
        }
        // The window did not follow. If true was wanted and false came back, the flag, the ID and
        // the freeze are all undone. If false was wanted and true came back, the flag and the ID
        // return, but the freeze released by the restore is not taken again.
        currentWindows[*index].isMinimized = actual;
        if (!actual) {
            manuallyMinimizedWindowIDs.erase(wid);
            if (wanted) releaseMinimizeFreeze(wid);
        } else {
            manuallyMinimizedWindowIDs.insert(wid);
        }
        traceMinimizeCard(QStringLiteral("corrected"), wid, actual);
        changed = true;
    }
    // One reload after the loop serves all corrected cards; if every answer agreed, the panel is
    // left alone.
    if (changed) reloadSwitcherContent(false);
}

// --- Batch minimize ---

void AppWindowSwitcher::batchMinimizeWindows()
{
    if (!enterCardAction(QStringLiteral("batchMinimizeWindows"), &AppWindowSwitcher::batchMinimizeWindows)) return;
    if (!switcherWindow) return;
    const std::optional<AXWindowInfo> excluded = batchExcludedCard();

    std::vector<MinimizeTarget> targets;
    int skippedOtherSpace = 0;
    for (const AXWindowInfo& card : currentWindows) {
        // This test comes first, so a card with a desktop index counts as skipped even if it is
        // also minimized or full screen. Of seven cards, two with an index, one minimized and one
        // excluded, three become targets and the skipped count is 2.
        if (card.desktopIndex) {
            ++skippedOtherSpace;
            continue;
        }
        if (card.isFullscreen || card.isMinimized) continue;
        if (excluded && card.windowID == excluded->windowID) continue;
        targets.push_back({card.windowID, actionPID(card), card.window});
    }
    if (targets.empty()) {
        appLog(QStringLiteral("[AppWindowSwitcher] 批量最小化无符合条件卡片，卡片数=%1 跳过其他空间=%2")
                   .arg(currentWindows.size())
                   .arg(skippedOtherSpace));
        if (skippedOtherSpace >= 1) showSkippedOtherSpaceWindowsHUD(skippedOtherSpace);
        return;
    }
    std::set<uint32_t> frozen;
    for (const MinimizeTarget& target : targets) frozen.insert(target.windowID);
    // All targets are frozen in one call before the lookups start, so no window is minimized
    // before its picture is held.
    freezeLastFrames(frozen, kMinimizedReason);
    appLog(QStringLiteral("[AppWindowSwitcher] 批量最小化开始 目标数=%1 卡片数=%2 跳过其他空间=%3")
               .arg(targets.size())
               .arg(currentWindows.size())
               .arg(skippedOtherSpace));
    // Each missing element costs a blocking lookup, and these run one after another, so the loop
    // is kept off the main thread.
    dispatch::global(dispatch::QoS::userInitiated).async([weak = weakSelf(), targets, skippedOtherSpace] {
        resolveBatchMinimizeTargets(weak, targets, skippedOtherSpace);
    });
}

void AppWindowSwitcher::resolveBatchMinimizeTargets(const std::weak_ptr<AppWindowSwitcher*>& weak,
                                                    std::vector<MinimizeTarget> targets, int skippedOtherSpace)
{
    std::vector<uint32_t> resolved, unresolved;
    for (MinimizeTarget& target : targets) {
        // An element the card already had is used as it is; only the missing ones are looked up.
        // Each target then lands in exactly one of the two lists.
        if (!target.element) target.element = resolveWindowElement(target.pid, target.windowID);
        (target.element ? resolved : unresolved).push_back(target.windowID);
    }
    dispatch::main().async([weak, targets = std::move(targets), resolved = std::move(resolved),
                            unresolved = std::move(unresolved), skippedOtherSpace] {
        if (AppWindowSwitcher* s = alive(weak)) s->finishBatchMinimize(targets, resolved, unresolved, skippedOtherSpace);
    });
}

void AppWindowSwitcher::finishBatchMinimize(const std::vector<MinimizeTarget>& targets,
                                            const std::vector<uint32_t>& resolved,
                                            const std::vector<uint32_t>& unresolved, int skippedOtherSpace)
{
    if (!switcherWindow) return;
    // The commands go out before the verification below is requested, since a state read ahead of
    // them would still show the windows as not minimized and undo the cards.
    for (const MinimizeTarget& target : targets)
        if (target.element) minimizeWindowOnQueue(*target.element, target.pid, target.windowID);
    std::map<uint32_t, bool> expected;
    for (uint32_t wid : resolved) {
        manuallyMinimizedWindowIDs.insert(wid);
        // The card may have left the list in the meantime; the window was still sent the command,
        // so its ID is recorded and its state expected all the same.
        if (const std::optional<size_t> index = cardIndex(wid)) currentWindows[*index].isMinimized = true;
        expected[wid] = true;
    }
    // These windows were sent no command, so their cards stay unminimized and must not keep a
    // frozen picture.
    for (uint32_t wid : unresolved) releaseMinimizeFreeze(wid);
    verifyMinimizeOutcome(expected);
    appLog(QStringLiteral("[AppWindowSwitcher] 批量最小化完成 成功=%1 无元素跳过=%2 跳过其他空间=%3")
               .arg(resolved.size())
               .arg(unresolved.size())
               .arg(skippedOtherSpace));
    if (skippedOtherSpace > 0) showSkippedOtherSpaceWindowsHUD(skippedOtherSpace);
    refreshAfterBatchAction(false);
}

} // namespace velmor
