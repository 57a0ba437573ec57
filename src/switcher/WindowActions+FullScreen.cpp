// The full-screen key. Entering writes at once; leaving needs the window's full-screen Space to be
// the shown one, so it brings that Space to the front first and waits for it. After the write the
// card shows the new state at once, the cards are re-read 0.2 s later and aligned with a
// window-server snapshot once the transition has settled.

#include "switcher/WindowActions.h"

#include "actions/ActionTrace.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "switcher/OpenSessionState.h"

#include <algorithm>

namespace velmor {

using platform::Value;
using platform::ValueDict;

namespace {

void traceFullScreenStep(const QString& phase, uint32_t wid, ValueDict extra = {})
{
    ActionTrace::shared().trace(QStringLiteral("fullscreen"), [&] {
        extra.emplace(QStringLiteral("wid"), Value(int64_t(wid)));
        extra.emplace(QStringLiteral("phase"), Value(phase));
        return extra;
    });
}

void logSpaceSwitchFallback(uint32_t wid)
{
    appLog(QStringLiteral("[AppWindowSwitcher] 退出全屏前置切 Space 发起失败，直接兜底退出 wid=%1").arg(wid));
}

} // namespace

// Acts on the highlighted card. With an accessibility element at hand it goes straight to
// toggleFullScreen; otherwise the element is looked up in the background and
// finishFullScreenResolution carries on from there on main.
void WindowActions::toggleFullScreenSelectedWindow()
{
    if (!host.enterCardAction(QStringLiteral("toggleFullScreenSelectedWindow"), [this] { toggleFullScreenSelectedWindow(); }))
        return;
    host.consumePendingNavigationCapture();
    // The index may be negative or past the end, so the sign is checked before the cast. With no
    // such card the key closes the switcher.
    const int selected = host.selectedIndex();
    if (selected < 0 || size_t(selected) >= host.cards().size()) {
        host.closeSwitcher();
        return;
    }
    const AXWindowInfo& card = host.cards()[size_t(selected)];
    if (card.window) {
        const ax::Element element = *card.window;
        toggleFullScreen(card.windowID, element);
        return;
    }
    const std::optional<workspace::RunningApplication> app = actionApp(card);
    if (!app) return;
    appLog(QStringLiteral("[AppWindowSwitcher] 全屏命中无 AX 元素卡片，后台按需解析 windowID=%1").arg(card.windowID));
    dispatch::global(dispatch::QoS::userInitiated).async(
        [weak = Weak(self), wid = card.windowID, pid = app->processIdentifier()] { resolveFullScreenElement(weak, wid, pid); });
}

void WindowActions::resolveFullScreenElement(const Weak& weak, uint32_t wid, int32_t pid)
{
    const std::optional<ax::Element> element = resolveWindowElement(pid, wid);
    dispatch::main().async([weak, wid, element] {
        if (WindowActions* s = alive(weak)) s->finishFullScreenResolution(wid, element);
    });
}

void WindowActions::finishFullScreenResolution(uint32_t wid, const std::optional<ax::Element>& element)
{
    // The lookup took time: the panel may have closed, the card may be gone or its position may
    // have shifted, so the card is found again by window id.
    const std::optional<size_t> index = host.cardIndex(wid);
    if (!session.isPanelOpen() || !index) return;
    if (!element) {
        appLog(QStringLiteral("[AppWindowSwitcher] 全屏按需解析 AX 元素失败，弹窗保持原状 windowID=%1").arg(wid));
        return;
    }
    host.setCardElement(*index, *element);
    toggleFullScreen(wid, *element);
}

// Decides between writing now and waiting for the Space. Entering, leaving from a Space already
// shown, and a second press while a wait for this window is pending all write directly; the rest
// ask for the Space and poll.
void WindowActions::toggleFullScreen(uint32_t wid, const ax::Element& element)
{
    const std::optional<size_t> index = host.cardIndex(wid);
    if (!index) return;
    // A copy, since it travels through the delayed polls. The requested state is later taken from
    // it, so it stays the opposite of what the card showed at the press.
    const AXWindowInfo card = host.cards()[*index];
    if (!card.isFullscreen || isWindowSpaceVisible(wid) || pendingFullscreenExits.contains(wid))
        return writeFullScreenState(wid, element, card);

    const int32_t pid = actionPID(card);
    // Without a process id, or when the Space switch can't be started, there is nothing to wait
    // for and the exit is tried at once.
    if (pid == 0 || !SkyLight::focus(wid, pid, element, false, true)) {
        logSpaceSwitchFallback(wid);
        return writeFullScreenState(wid, element, card);
    }
    traceFullScreenStep(QStringLiteral("spaceSwitch"), wid, {{QStringLiteral("target"), Value(false)}});
    pendingFullscreenExits.insert(wid);
    if (isWindowSpaceVisible(wid)) {
        pendingFullscreenExits.erase(wid);
        return writeFullScreenState(wid, element, card);
    }
    dispatch::main().asyncAfter(kFullScreenPollInterval, [weak = Weak(self), wid, element, card] {
        if (WindowActions* s = alive(weak)) s->pollFullScreenSpaceVisible(wid, element, card, 1);
    });
}

// One check per interval, numbered from 1. If kFullScreenPollAttempts were 3, checks 1 and 2 would
// schedule the next one and check 3 would give up and write anyway. Both ends clear the pending
// mark, or a later exit of this window would skip the wait.
void WindowActions::pollFullScreenSpaceVisible(uint32_t wid, const ax::Element& element, const AXWindowInfo& card,
                                               int attempt)
{
    const bool visible = isWindowSpaceVisible(wid);
    traceFullScreenStep(QStringLiteral("poll"), wid,
                        {{QStringLiteral("attempt"), Value(attempt)}, {QStringLiteral("visible"), Value(visible)}});
    if (visible) {
        pendingFullscreenExits.erase(wid);
        return writeFullScreenState(wid, element, card);
    }
    if (attempt < kFullScreenPollAttempts) {
        dispatch::main().asyncAfter(kFullScreenPollInterval, [weak = Weak(self), wid, element, card, attempt] {
            if (WindowActions* s = alive(weak)) s->pollFullScreenSpaceVisible(wid, element, card, attempt + 1);
        });
        return;
    }
    pendingFullscreenExits.erase(wid);
    appLog(QStringLiteral("[AppWindowSwitcher] 等待全屏 Space 可见超时，兜底直接退出 wid=%1").arg(wid));
    traceFullScreenStep(QStringLiteral("timeout"), wid, {{QStringLiteral("attempt"), Value(attempt)}});
    writeFullScreenState(wid, element, card);
}

// A window with no listed Space counts as visible, so toggleFullScreen writes without waiting for
// a Space that can't be named.
bool WindowActions::isWindowSpaceVisible(uint32_t wid)
{
    const std::vector<uint64_t> spaces = SkyLight::spacesForWindow(wid);
    return spaces.empty() || isAnySpaceShown(spaces);
}

// All paths of the key that reach a write meet here. The card must still be listed; a failed write
// leaves it as it was, with no refresh or alignment scheduled.
void WindowActions::writeFullScreenState(uint32_t wid, const ax::Element& element, const AXWindowInfo& card)
{
    const std::optional<size_t> index = host.cardIndex(wid);
    if (!index) return;
    const bool requested = !card.isFullscreen;
    // The write toggles what the window reports, so a stale card may ask for the state the window
    // already has: the card takes what was written, never what it asked for.
    const std::optional<bool> written = host.writeFullScreenAttribute(element, wid, requested);
    traceFullScreenStep(QStringLiteral("write"), wid,
                        {{QStringLiteral("target"), written ? Value(*written) : Value()},
                         {QStringLiteral("ok"), Value(written.has_value())}});
    if (!written) return;
    const bool target = *written;
    host.updateCard(*index, [target](AXWindowInfo& changed) {
        changed.isFullscreen = target;
        changed.isMinimized = false;
    });
    host.markFullscreenTransition(wid);
    if (!target) host.setManuallyMinimized(wid, false);
    refreshAfterFullscreenWrite(wid, target);
    scheduleFullScreenSettleAlignment(wid, target);
    host.scheduleAllAppsRefreshAfterFullscreenExit();
}

void WindowActions::scheduleFullScreenSettleAlignment(uint32_t wid, bool target)
{
    // The generation ties the work to this session. It is compared twice, after the delay and
    // again after the background snapshot, because the panel can close and reopen in either gap.
    const int generation = session.sessionGeneration();
    dispatch::main().asyncAfter(kFullScreenSettleDelay, [weak = Weak(self), wid, target, generation] {
        WindowActions* s = alive(weak);
        if (!s || !s->session.isPanelOpen() || s->session.sessionGeneration() != generation) return;
        dispatch::global(dispatch::QoS::userInitiated).async([weak, wid, target, generation] {
            std::optional<SkyLight::GlobalWindowSnapshot> snapshot = SkyLight::globalWindowSnapshotSync();
            dispatch::main().async([weak, wid, target, generation, snapshot = std::move(snapshot)] {
                WindowActions* later = alive(weak);
                if (!later || !later->session.isPanelOpen() || later->session.sessionGeneration() != generation ||
                    !snapshot)
                    return;
                later->alignCardsAfterFullScreenTransition(wid, target, *snapshot);
            });
        });
    });
}

// Goes through each card, not just the toggled one, because a transition changes which Spaces are
// shown and so the desktop index of other windows too.
void WindowActions::alignCardsAfterFullScreenTransition(uint32_t wid, bool target,
                                                        const SkyLight::GlobalWindowSnapshot& snapshot)
{
    host.updateEachCard([&](AXWindowInfo& card) {
        const auto found = snapshot.spacesByWid.find(card.windowID);
        const std::vector<uint64_t> spaces = found == snapshot.spacesByWid.end() ? std::vector<uint64_t>{} : found->second;
        card.desktopIndex.reset();
        // Takes the first Space that is not shown and has an index: a window on Space 9, not shown
        // and indexed 2, gets desktopIndex 2. If all its Spaces are shown the field stays empty,
        // which batchMinimizeWindows reads as not being on another Space.
        for (uint64_t space : spaces) {
            if (snapshot.visibleSpaces.contains(space)) continue;
            const auto indexed = snapshot.spaceIndexes.find(space);
            if (indexed == snapshot.spaceIndexes.end()) continue;
            card.desktopIndex = int(indexed->second);
            break;
        }
        // The toggled window takes the written state whatever the snapshot says. Another window
        // counts as full screen when none of its Spaces is a normal desktop: with normal desktops
        // 1 and 2, a window on 7 is full screen and one on 2 is not. Without listed Spaces the old
        // value stays.
        if (card.windowID == wid) {
            card.isFullscreen = target;
        } else if (!spaces.empty()) {
            card.isFullscreen = std::none_of(spaces.begin(), spaces.end(), [&](uint64_t space) {
                return snapshot.normalDesktopSpaces.contains(space);
            });
        }
    });
    appLog(QStringLiteral("[AppWindowSwitcher] 全屏转场后红绿灯快照对齐 wid=%1 target=%2 卡片数=%3")
               .arg(wid)
               .arg(logBool(target))
               .arg(host.cards().size()));
    traceFullScreenStep(QStringLiteral("aligned"), wid,
                        {{QStringLiteral("target"), Value(target)},
                         {QStringLiteral("cards"), Value(int64_t(host.cards().size()))}});
}

} // namespace velmor
