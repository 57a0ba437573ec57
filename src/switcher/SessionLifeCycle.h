#pragma once
// A switcher session's life from its opening to its end. The opening (SessionLifeCycle+Open) ends
// any open session, installs the new one's state with its first pictures from the cache, starts
// everything that listens while the panel is open (the trigger's monitors, the watchdog and the
// cancel tap, the window monitor's hooks, the recheck timer), shows the panel and starts capture;
// the initial selection and the single-app session's monitor hooks are its helpers
// (SessionLifeCycle+Hooks). While it is open the highlight moves past the cards busy closing
// (SessionLifeCycle+Selection). Letting go of the trigger confirms the highlighted card: the panel
// closes first, then the window's liveness is checked and it is brought forward
// (SessionLifeCycle+Release). The end (SessionLifeCycle+Teardown) removes what the session installed,
// makes its late callbacks stale with a new generation and takes the panel off the screen, with a
// short fade or at once; the live pictures the session produced reach the thumbnail cache once,
// whichever way its panel ends.
//
// It owns no state of the session itself: the session's cards, selection and pictures stay with the
// open session and the panels with the panel windows, which it reaches with every other part it
// drives through its SessionLifeCycleHost, given when it is made; the switcher makes it, owns it and
// outlives it. Main thread; the entry points may be called from any thread and hop to main. Delayed
// steps and the window monitor's hooks hold the part weakly: none runs after it went.

#include "model/AXWindowInfo.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/events/KeyCodes.h"
#include "platform/events/ModifierFlags.h"
#include "platform/workspace/RunningApplication.h"
#include "switcher/SwitcherTitleSize.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace velmor {

class SessionLifeCycleHost;
class SwitcherPanel;

class SessionLifeCycle {
public:
    explicit SessionLifeCycle(SessionLifeCycleHost& host);
    ~SessionLifeCycle();
    SessionLifeCycle(const SessionLifeCycle&) = delete;
    SessionLifeCycle& operator=(const SessionLifeCycle&) = delete;

    // --- Opening (SessionLifeCycle+Open) ---
    // Opens a session over the cards (no app: all apps), ending any open one first. Any thread.
    void openSwitcherSession(const std::optional<workspace::RunningApplication>& app,
                             const std::vector<AXWindowInfo>& windows, events::KeyCode triggerKeyCode,
                             events::ModifierFlags triggerModifiers);
    // The title size and the thumbnail height from the settings and the main screen now.
    void refreshTitleMetrics();
    static SwitcherTitleSize storedTitleSize();
    // The main screen's height over 900 points of 165, at most 165; 165 without a screen.
    static double thumbHeightForMainScreen();

    // --- The initial selection (SessionLifeCycle+Hooks) ---
    // The focused split window, else the first split one (logged), else the focused one, else 0.
    static int initialSelectionIndex(const std::vector<AXWindowInfo>& cards, const workspace::RunningApplication& app);
    // The same with the frontmost app's focused window, for an all-apps session.
    static int initialGlobalSelectionIndex(const std::vector<AXWindowInfo>& cards);
    static std::optional<int> focusedWindowIndex(const workspace::RunningApplication& app,
                                                 const std::vector<AXWindowInfo>& cards);
    static std::optional<int> indexOfWindow(const std::vector<AXWindowInfo>& cards, std::optional<uint32_t> wid);
    // global: the all-apps panel's log line.
    static int splitPreferredSelectionIndex(const std::vector<AXWindowInfo>& cards, std::optional<int> focused,
                                            bool global);
    // The app's focused window, the frontmost app's; none when any step fails.
    static std::optional<uint32_t> focusedWindowID(int32_t pid);
    static std::optional<uint32_t> frontmostFocusedWindowID();

    // --- Selection (SessionLifeCycle+Selection) ---
    // One step of the highlight (+1 forward, −1 back), skipping cards busy closing. Any thread.
    void moveSelection(int direction);

    // --- Release and confirmation (SessionLifeCycle+Release) ---
    // The trigger's modifiers went up (the trigger keys report it once): the split popup's choice, else
    // the highlighted card, is confirmed, unless close work keeps the panel.
    void confirmOnTriggerRelease();
    // Closes the session, then focuses the card's window (or re-opens its app when it is dead). Any thread.
    void confirmSelection(int index);
    void checkConfirmedWindowLiveness(const workspace::RunningApplication& app, const AXWindowInfo& card,
                                      bool onOtherSpace);
    void focusConfirmedWindow(const std::set<uint32_t>& deadWindowIDs, const AXWindowInfo& card,
                              const workspace::RunningApplication& app, bool onOtherSpace);

    // --- The end (SessionLifeCycle+Teardown) ---
    static constexpr double kCloseFadeDuration = 0.15;
    // How long after a close, with no close after it, the allocator's free pages are handed back.
    static constexpr double kAllocatorReleaseDelay = 1.0;
    // Ends the session. Without a completion the panel fades out; with one it leaves the screen at
    // once, the completion runs, and then the panel closes. Any thread.
    void closeSwitcher(std::function<void()> completion = {});
    // A click outside the cards. Any thread.
    void dismissSwitcher();
    // A fading panel's fade ended: it closes and its live pictures reach the cache.
    void finishPanelFadeOut(const std::shared_ptr<SwitcherPanel>& panel);

private:
    using Weak = std::weak_ptr<SessionLifeCycle*>;
    static SessionLifeCycle* alive(const Weak& weak)
    {
        const auto strong = weak.lock();
        return strong ? *strong : nullptr;
    }
    // The cached pictures of the session's cards, but none for the cards `known` already has.
    std::vector<std::optional<QImage>> loadSessionThumbnails(const std::vector<AXWindowInfo>& windows,
                                                             const std::vector<std::optional<QImage>>& known);
    // The window monitor's change callbacks of a single-app session.
    void installAppSessionHooks(const workspace::RunningApplication& app);
    // An all-apps session's end: its observers and state go, and the session no longer counts as global.
    void resetGlobalSessionState();
    // The cards with a live picture and that picture, for the thumbnail cache.
    std::vector<std::pair<AXWindowInfo, QImage>> liveThumbnailFlushPairs() const;

    SessionLifeCycleHost& host;
    // The hand-back of the allocator's free pages after a run of sessions, until it has run.
    dispatch::WorkItemPtr allocatorRelease;
    // Delayed steps and hooks hold the part weakly through this.
    std::shared_ptr<SessionLifeCycle*> self;
};

} // namespace velmor
