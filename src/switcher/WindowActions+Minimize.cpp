// The minimize key and the batch minimize. The cards show the outcome as soon as the commands are
// issued; the window server's answer, read behind the commands on their queue, corrects a card whose
// window did not follow. Every path that gives a minimize up releases the frozen picture again.

#include "switcher/WindowActions.h"

#include "actions/ActionTrace.h"
#include "inventory/SkyLightState.h"
#include "platform/workspace/Workspace.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "switcher/OpenSessionState.h"
#include "thumbnails/SwitcherThumbnailCache.h"

#include <algorithm>

namespace velmor {

using platform::Value;
using platform::ValueDict;

namespace {

constexpr auto kMinimizedReason = SwitcherThumbnailCache::FrozenReason::minimized;

void releaseMinimizeFreeze(uint32_t wid)
{
    SwitcherThumbnailCache::unfreezeWindow(SwitcherThumbnailCache::bits(kMinimizedReason), wid);
}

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

dispatch::Queue WindowActions::minimizePreparationQueue()
{
    if (!minimizePreparation.isValid())
        minimizePreparation = dispatch::queue(QStringLiteral("com.velmor.minimize-preparation"), dispatch::QoS::userInitiated);
    return minimizePreparation;
}

// --- Minimize key ---

void WindowActions::minimizeSelectedWindow()
{
    if (!host.enterCardAction(QStringLiteral("minimizeSelectedWindow"), [this] { minimizeSelectedWindow(); })) return;
    host.consumePendingNavigationCapture();
    const int selected = host.selectedIndex();
    if (selected < 0 || size_t(selected) >= host.cards().size()) {
        host.closeSwitcher();
        return;
    }
    // A copy, because the card is used on another queue after this method returns.
    const AXWindowInfo card = host.cards()[size_t(selected)];
    if (card.isFullscreen) {
        // A full-screen window's minimize button is greyed out; the key follows it.
        appLog(QStringLiteral("[AppWindowSwitcher] 最小化被黄灯置灰语义拦截 wid=%1 全屏=true").arg(card.windowID));
        return;
    }
    const int32_t pid = actionPID(card);
    // A window about to be minimized keeps its last picture; one about to be restored just has the
    // live refresh paused. The early ways out in finishMinimizePreparation therefore have to
    // release the freeze.
    if (!card.isMinimized) host.freezeLastFrames({card.windowID}, kMinimizedReason);
    else host.pauseLiveThumbnailRefresh();
    // The token is taken at the press and compared when the answer returns, so a preparation that
    // outlives its session changes no card.
    minimizePreparationQueue().async([weak = Weak(self), wid = card.windowID, card, pid, token = host.sessionOwnershipToken()] {
        prepareMinimize(weak, wid, card, pid, token);
    });
}

// Runs on the preparation queue, so the Space query and the element lookup do not hold up the main
// thread; the answer goes back to finishMinimizePreparation.
void WindowActions::prepareMinimize(const Weak& weak, uint32_t wid,
                                    const AXWindowInfo& card, int32_t pid, const QUuid& token)
{
    const bool onOtherSpace = isWindowOnOtherSpace(wid, card.desktopIndex);
    std::optional<ax::Element> element;
    // There is no lookup for a window on another Space, as the finish refuses it anyway, nor for a
    // card that has its element. A pid of 0 leaves the element empty, which the finish treats as a
    // failed lookup.
    if (onOtherSpace || card.window) element = card.window;
    else if (pid != 0) element = resolveWindowElement(pid, wid);
    dispatch::main().async([weak, element, wid, onOtherSpace, token] {
        if (WindowActions* s = alive(weak)) s->finishMinimizePreparation(element, wid, onOtherSpace, token);
    });
}

// Checks again against the present state, in order: session or card gone, other Space, full
// screen, no element. Each refusal releases the freeze taken at the press, or the card would keep
// a still picture of a window that was not minimized.
void WindowActions::finishMinimizePreparation(const std::optional<ax::Element>& element, uint32_t wid,
                                              bool onOtherSpace, const QUuid& token)
{
    const std::optional<size_t> index = host.cardIndex(wid);
    if (token != host.sessionOwnershipToken() || !session.isPanelOpen() || !index) {
        releaseMinimizeFreeze(wid);
        return;
    }
    const AXWindowInfo& card = host.cards()[*index];
    if (onOtherSpace) {
        releaseMinimizeFreeze(wid);
        appLog(QStringLiteral("[AppWindowSwitcher] 其他空间卡片禁止最小化，拦截 wid=%1 desktopIndex=%2")
                   .arg(wid)
                   .arg(optionalIndexText(card.desktopIndex)));
        host.showCrossSpaceBlockedHUD();
        return;
    }
    // The press already turned away full-screen cards, but the card may have become one while the
    // preparation ran.
    if (card.isFullscreen) {
        releaseMinimizeFreeze(wid);
        return;
    }
    if (!element) {
        releaseMinimizeFreeze(wid);
        appLog(QStringLiteral("[AppWindowSwitcher] 最小化按需解析 AX 元素失败，弹窗保持原状 windowID=%1").arg(wid));
        return;
    }
    // Stored so that a later press can find the element on the card and skip the lookup.
    host.setCardElement(*index, *element);
    host.pauseLiveThumbnailRefresh();
    toggleMinimize(wid, *element);
}

// Flips what the card shows now, not what it showed at the press. Command, manual mark and card
// change together so that they agree; when restoring, the frozen picture is let go as well, since
// the window is coming back.
void WindowActions::toggleMinimize(uint32_t wid, const ax::Element& element)
{
    const std::optional<size_t> index = host.cardIndex(wid);
    if (!index) return;
    const bool wasMinimized = host.cards()[*index].isMinimized;
    if (!wasMinimized) {
        host.minimizeWindowOnQueue(element, actionPID(host.cards()[*index]), wid);
        host.setManuallyMinimized(wid, true);
    } else {
        host.unminimizeWindowOnQueue(element);
        host.setManuallyMinimized(wid, false);
        releaseMinimizeFreeze(wid);
    }
    host.setCardMinimized(*index, !wasMinimized);
    // Comes after the command, because the check reads behind it on the same queue; asked earlier
    // it could report the old state.
    verifyMinimizeOutcome({{wid, !wasMinimized}});
    host.refreshPanelContent();
}

// --- Verification ---

void WindowActions::verifyMinimizeOutcome(const std::map<uint32_t, bool>& expected)
{
    // A batch in which no element was found arrives here empty.
    if (expected.empty()) return;
    std::vector<uint32_t> wids;
    wids.reserve(expected.size());
    for (const auto& [wid, minimized] : expected) wids.push_back(wid);
    host.readMinimizedStates(wids, [weak = Weak(self), generation = session.sessionGeneration(),
                               expected](const std::map<uint32_t, bool>& verified) {
        if (WindowActions* s = alive(weak)) s->applyVerifiedMinimizeStates(generation, expected, verified);
    });
}

// Compares wish and answer per window. If window 42 was to be minimized and the answer says it is
// not, its card goes back to normal, the manual mark is cleared and the freeze released; the
// opposite mismatch sets card and mark to minimized. A window missing from the answer is left as
// it is.
void WindowActions::applyVerifiedMinimizeStates(int generation, const std::map<uint32_t, bool>& expected,
                                                const std::map<uint32_t, bool>& verified)
{
    if (!session.isPanelOpen() || session.sessionGeneration() != generation) return;
    bool changed = false;
    for (const auto& [wid, wanted] : expected) {
        const auto found = verified.find(wid);
        if (found == verified.end()) continue;
        const std::optional<size_t> index = host.cardIndex(wid);
        // A card the user changed since the command keeps what the user made of it.
        if (!index || host.cards()[*index].isMinimized != wanted) continue;
        const bool actual = found->second;
        if (actual == wanted) {
            traceMinimizeCard(QStringLiteral("verified"), wid, actual);
            continue;
        }
        host.setCardMinimized(*index, actual);
        if (!actual) {
            host.setManuallyMinimized(wid, false);
            if (wanted) releaseMinimizeFreeze(wid);
        } else {
            host.setManuallyMinimized(wid, true);
        }
        traceMinimizeCard(QStringLiteral("corrected"), wid, actual);
        changed = true;
    }
    // One reload covers all corrections, and none is made when no card had to change.
    if (changed) host.reloadSwitcherContent(false);
}

// --- Batch minimize ---

void WindowActions::batchMinimizeWindows()
{
    if (!host.enterCardAction(QStringLiteral("batchMinimizeWindows"), [this] { batchMinimizeWindows(); })) return;
    if (!session.isPanelOpen()) return;
    const std::optional<AXWindowInfo> excluded = batchExcludedCard();

    std::vector<MinimizeTarget> targets;
    int skippedOtherSpace = 0;
    for (const AXWindowInfo& card : host.cards()) {
        // A set desktopIndex means another Space here. This test comes first, so a full-screen or
        // minimized window there is counted as skipped too, and the count goes into the notice.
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
                   .arg(host.cards().size())
                   .arg(skippedOtherSpace));
        if (skippedOtherSpace >= 1) host.showSkippedOtherSpaceWindowsHUD(skippedOtherSpace);
        return;
    }
    // Frozen before the background lookup, when it is not yet known which targets have an element;
    // finishBatchMinimize releases those that turn out to have none.
    std::set<uint32_t> frozen;
    for (const MinimizeTarget& target : targets) frozen.insert(target.windowID);
    host.freezeLastFrames(frozen, kMinimizedReason);
    appLog(QStringLiteral("[AppWindowSwitcher] 批量最小化开始 目标数=%1 卡片数=%2 跳过其他空间=%3")
               .arg(targets.size())
               .arg(host.cards().size())
               .arg(skippedOtherSpace));
    dispatch::global(dispatch::QoS::userInitiated).async([weak = Weak(self), targets, skippedOtherSpace] {
        resolveBatchMinimizeTargets(weak, targets, skippedOtherSpace);
    });
}

// Looks up elements just for targets that came without one, then splits the ids: of targets 1, 2
// and 3 where 2 yields nothing, resolved holds 1 and 3 and unresolved holds 2. Runs off main and
// hands the results over in one go.
void WindowActions::resolveBatchMinimizeTargets(const Weak& weak,
                                                std::vector<MinimizeTarget> targets, int skippedOtherSpace)
{
    std::vector<uint32_t> resolved, unresolved;
    for (MinimizeTarget& target : targets) {
        if (!target.element) target.element = resolveWindowElement(target.pid, target.windowID);
        (target.element ? resolved : unresolved).push_back(target.windowID);
    }
    dispatch::main().async([weak, targets = std::move(targets), resolved = std::move(resolved),
                            unresolved = std::move(unresolved), skippedOtherSpace] {
        if (WindowActions* s = alive(weak)) s->finishBatchMinimize(targets, resolved, unresolved, skippedOtherSpace);
    });
}

void WindowActions::finishBatchMinimize(const std::vector<MinimizeTarget>& targets,
                                        const std::vector<uint32_t>& resolved,
                                        const std::vector<uint32_t>& unresolved, int skippedOtherSpace)
{
    if (!session.isPanelOpen()) return;
    // The commands go first, so that the check started below is queued behind them.
    for (const MinimizeTarget& target : targets)
        if (target.element) host.minimizeWindowOnQueue(*target.element, target.pid, target.windowID);
    std::map<uint32_t, bool> expected;
    for (uint32_t wid : resolved) {
        host.setManuallyMinimized(wid, true);
        // A card may have left the list since the lookup; its window is still minimized and
        // marked, there is just no card to change.
        if (const std::optional<size_t> index = host.cardIndex(wid)) host.setCardMinimized(*index, true);
        expected[wid] = true;
    }
    for (uint32_t wid : unresolved) releaseMinimizeFreeze(wid);
    verifyMinimizeOutcome(expected);
    appLog(QStringLiteral("[AppWindowSwitcher] 批量最小化完成 成功=%1 无元素跳过=%2 跳过其他空间=%3")
               .arg(resolved.size())
               .arg(unresolved.size())
               .arg(skippedOtherSpace));
    if (skippedOtherSpace > 0) host.showSkippedOtherSpaceWindowsHUD(skippedOtherSpace);
    refreshAfterBatchAction(false);
}

} // namespace velmor
