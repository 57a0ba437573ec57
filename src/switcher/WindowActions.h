#pragma once
// The switcher's window-actions part: the action keys that change windows behind the open panel and
// show the outcome on its cards at once. The minimize key and the batch minimize
// (WindowActions+Minimize), hiding apps: the hide itself, the hide key and the batch hide
// (+Hide), the full-screen key (+FullScreen), focus mode's hide chain after a confirmed card
// (+FocusMode), and the re-pull of the cards 0.2 s after an action (+Repull).
//
// It owns the focus-mode token, the windows waiting for their full-screen Space before leaving full
// screen, and the minimize-preparation queue. It reads the open session through OpenSessionState and
// asks the rest of the switcher through its Host (the cards, the selection, the panel, the window
// commands, the loaders), both given when it is made; the switcher makes it, owns it and outlives it.
//
// Main thread, apart from the element lookups and the window server's reads, which hand their
// results back to main; the key entry points may be called from any thread (they hop to main).
// Delayed steps hold the part weakly: none runs after it went.

#include "actions/FocusModeTask.h"
#include "actions/FocusModeTaskToken.h"
#include "actions/HideOutcome.h"
#include "inventory/SkyLight.h"
#include "model/AXWindowInfo.h"
#include "platform/ax/Element.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/workspace/RunningApplication.h"
#include "switcher/WindowLoadUse.h"
#include "thumbnails/SwitcherThumbnailCache.h"

#include <QImage>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace velmor {

class OpenSessionState;

class WindowActions {
public:
    using ThumbnailsByWindowID = std::map<uint32_t, std::optional<QImage>>;
    // One app's cards as the panel lists them, and whether the window monitor observes the app.
    using RepullCompletion = std::function<void(const std::vector<AXWindowInfo>& cards, bool observing)>;

    // What the part asks of the switcher. Main thread.
    class Host {
    public:
        virtual ~Host() = default;

        // --- The open session's cards and selection ---
        // The cards in display order; an action changes its cards where they are, then redraws.
        virtual const std::vector<AXWindowInfo>& cards() const = 0;
        virtual void setCardElement(size_t index, const ax::Element& element) = 0;
        virtual void setCardMinimized(size_t index, bool minimized) = 0;
        virtual void updateCard(size_t index, const std::function<void(AXWindowInfo&)>& change) = 0;
        virtual void updateEachCard(const std::function<void(AXWindowInfo&)>& change) = 0;
        // The cards of the app's windows are marked as its hidden state.
        virtual void markAppHidden(int32_t pid, bool hidden) = 0;
        virtual int selectedIndex() const = 0;
        virtual void setSelectedIndex(int index) = 0;
        // The index of the window's first card.
        virtual std::optional<size_t> cardIndex(uint32_t wid) const = 0;
        // A single-app session's app.
        virtual std::optional<workspace::RunningApplication> sessionApp() const = 0;
        // Renewed at each opening; a minimize prepared for an older session is dropped.
        virtual QUuid sessionOwnershipToken() const = 0;
        // The windows the session minimized itself, and the full-screen changes it started.
        virtual bool isManuallyMinimized(uint32_t wid) const = 0;
        virtual void setManuallyMinimized(uint32_t wid, bool minimized) = 0;
        virtual void markFullscreenTransition(uint32_t wid) = 0;

        // --- A card action's frame ---
        // On main: names the action with the highlighted card and answers true. Elsewhere: posts
        // the action to main (run while the switcher lives) and answers false.
        virtual bool enterCardAction(const QString& name, std::function<void()> action) = 0;
        virtual void consumePendingNavigationCapture() = 0;
        virtual void closeSwitcher() = 0;

        // --- Pictures ---
        virtual void freezeLastFrames(const std::set<uint32_t>& windowIDs,
                                      SwitcherThumbnailCache::FrozenReason reason) = 0;
        virtual void pauseLiveThumbnailRefresh() = 0;

        // --- The panel ---
        // The panel redrawn from the cards, the selected card's video following first while live.
        virtual void refreshPanelContent() = 0;
        virtual void reloadSwitcherContent(bool animated) = 0;
        virtual ThumbnailsByWindowID currentThumbnailsByWindowID() const = 0;
        virtual std::optional<uint32_t> selectedWindowID() const = 0;
        // New cards in place, or by the reflow after a full-screen re-pull or a batch action.
        virtual void replaceCards(const std::vector<AXWindowInfo>& windows, const ThumbnailsByWindowID& thumbnails,
                                  std::optional<uint32_t> preferred) = 0;
        virtual void reflowPanelAfterActionRepull(const std::vector<AXWindowInfo>& windows,
                                                  const ThumbnailsByWindowID& thumbnails,
                                                  std::optional<uint32_t> preferred) = 0;
        virtual void reflowPanelAfterBatchMinimize(const std::vector<AXWindowInfo>& windows,
                                                   const ThumbnailsByWindowID& thumbnails,
                                                   std::optional<uint32_t> preferred) = 0;
        // Starts capture tasks for the cards whose window has no picture among the kept ones.
        virtual void captureMissingThumbnails(const ThumbnailsByWindowID& kept) = 0;

        // --- Toasts ---
        virtual void showCrossSpaceBlockedHUD() = 0;
        virtual void showSkippedOtherSpaceWindowsHUD(int count) = 0;

        // --- Accessibility window commands (queued; they return at once) ---
        virtual void minimizeWindowOnQueue(const ax::Element& element, int32_t pid, uint32_t wid) = 0;
        virtual void unminimizeWindowOnQueue(const ax::Element& element) = 0;
        // Behind every queued command; the completion gets each window's minimized state on main.
        virtual void readMinimizedStates(const std::vector<uint32_t>& wids,
                                         std::function<void(std::map<uint32_t, bool>)> completion) = 0;
        // The value written on success, none on failure.
        virtual std::optional<bool> writeFullScreenAttribute(const ax::Element& window, uint32_t wid, bool target) = 0;

        // --- Loads ---
        // The session's app's cards, read by the window loader for that use.
        virtual void loadAppWindowsForAction(WindowLoadUse use, const workspace::RunningApplication& app,
                                             RepullCompletion completion) = 0;
        // Every app's cards for an open all-apps session of that generation (none: not delivered).
        using AllAppsCompletion = std::function<void(std::optional<std::vector<AXWindowInfo>> cards)>;
        virtual void startAllAppsInventory(int generation, AllAppsCompletion completion) = 0;
        virtual void scheduleAllAppsRepullAfterAction(uint32_t wid, std::optional<bool> expectedMinimized,
                                                      std::optional<bool> expectedFullscreen) = 0;
        virtual void scheduleAllAppsRefreshAfterFullscreenExit() = 0;
    };

    WindowActions(const OpenSessionState& session, Host& host);
    ~WindowActions();
    WindowActions(const WindowActions&) = delete;
    WindowActions& operator=(const WindowActions&) = delete;

    // --- Minimize key and batch minimize (WindowActions+Minimize): the cards change at once and the
    // window server's answer corrects them ---
    void minimizeSelectedWindow();
    void batchMinimizeWindows();
    // Blocks on the pid's inventory queue; none when nothing stands for the window. Not on main.
    static std::optional<ax::Element> resolveWindowElement(int32_t pid, uint32_t wid);

    // --- Hiding apps (WindowActions+Hide) ---
    // hideApp asks the app to hide, falls back to "AXHidden" and confirms an answer that lags by
    // polling; its completion runs once, later, on main. The hide key toggles the highlighted card's
    // app, the batch hides every app of the cards; both show the outcome on the cards at once and
    // revert it when the hide fails.
    using HideCompletion = std::function<void(HideOutcome outcome)>;
    void hideApp(const workspace::RunningApplication& app, int32_t pid, HideCompletion completion);
    void toggleHideSelectedApp();
    void batchHideApps();
    static constexpr dispatch::Seconds kPostHideReconcileDelay = 3.0;
    static constexpr dispatch::Seconds kHidePollInterval = 0.08;
    static constexpr dispatch::Seconds kHideConfirmTimeout = 1.2;

    // --- Full-screen key (WindowActions+FullScreen): leaving full screen first brings the window's
    // Space to the front and waits for it (0.05 s apart, at most 40 looks) ---
    void toggleFullScreenSelectedWindow();
    // True when the window's Spaces can't be read or one of them is shown.
    static bool isWindowSpaceVisible(uint32_t wid);
    // The windows whose Space switch before leaving full screen runs; a new session forgets them.
    const std::set<uint32_t>& pendingFullscreenExitWindowIDs() const { return pendingFullscreenExits; }
    void forgetPendingFullscreenExits() { pendingFullscreenExits.clear(); }
    static constexpr dispatch::Seconds kFullScreenPollInterval = 0.05;
    static constexpr int kFullScreenPollAttempts = 40;
    static constexpr dispatch::Seconds kFullScreenSettleDelay = 0.55;

    // --- Focus mode after a confirmed card (WindowActions+FocusMode) ---
    void runFocusMode(const AXWindowInfo& card, bool onOtherSpace);
    // A newer confirm or hot-key press raises its generation: the running chain stops.
    const std::shared_ptr<FocusModeTaskToken>& focusModeToken() const { return focusModeTaskToken; }

    // --- Re-pull of the cards after an action (WindowActions+Repull) ---
    // No Spaces readable: whether the card carries a desktop index. Any thread.
    static bool isWindowOnOtherSpace(uint32_t wid, std::optional<int> desktopIndex);
    // Whether one of the Spaces is the current Space of a display. Any thread.
    static bool isAnySpaceShown(const std::vector<uint64_t>& spaces);
    static constexpr dispatch::Seconds kActionRepullDelay = 0.2;

    // --- Test hooks: the steps a test drives on their own ---
    void setAppHiddenOnCardsForTesting(int32_t pid, bool hidden) { setAppHiddenOnCards(pid, hidden); }
    void hideNextFocusModeAppForTesting(const FocusModeTask& task, std::vector<int32_t> pids, size_t index,
                                        int succeeded)
    {
        hideNextFocusModeApp(task, std::move(pids), index, succeeded);
    }
    void refreshAfterBatchActionForTesting(bool repull) { refreshAfterBatchAction(repull); }
    std::vector<AXWindowInfo> mergeRepulledCardsForTesting(const std::vector<AXWindowInfo>& fresh,
                                                           const std::set<int32_t>& hiddenPIDs)
    {
        return mergeRepulledCards(fresh, hiddenPIDs);
    }
    void applyRepulledCardsForTesting(int generation, const workspace::RunningApplication& app,
                                      const std::set<int32_t>& hiddenPIDs, const std::vector<AXWindowInfo>& cards,
                                      bool observing)
    {
        applyRepulledCards(generation, app, hiddenPIDs, cards, observing);
    }
    void arbitrateRepulledCardStatesForTesting(int generation, const workspace::RunningApplication& app, uint32_t wid,
                                               bool target, const std::vector<AXWindowInfo>& cards, bool observing)
    {
        arbitrateRepulledCardStates(generation, app, wid, target, cards, observing);
    }

private:
    using Weak = std::weak_ptr<WindowActions*>;
    static WindowActions* alive(const Weak& weak)
    {
        const auto strong = weak.lock();
        return strong ? *strong : nullptr;
    }

    // Minimize (WindowActions+Minimize)
    struct MinimizeTarget {
        uint32_t windowID = 0;
        int32_t pid = 0;
        std::optional<ax::Element> element;
    };
    // The running app of the card's owner, else the session's app, else 0.
    int32_t actionPID(const AXWindowInfo& card) const;
    std::optional<workspace::RunningApplication> actionApp(const AXWindowInfo& card) const;
    dispatch::Queue minimizePreparationQueue();
    // On the minimize-preparation queue: the Space test and the element, handed back to main.
    static void prepareMinimize(const Weak& weak, uint32_t wid, const AXWindowInfo& card, int32_t pid,
                                const QUuid& token);
    void finishMinimizePreparation(const std::optional<ax::Element>& element, uint32_t wid, bool onOtherSpace,
                                   const QUuid& token);
    void toggleMinimize(uint32_t wid, const ax::Element& element);
    // window number → the minimized state the cards now show.
    void verifyMinimizeOutcome(const std::map<uint32_t, bool>& expected);
    void applyVerifiedMinimizeStates(int generation, const std::map<uint32_t, bool>& expected,
                                     const std::map<uint32_t, bool>& verified);
    // On a global queue: the missing elements, handed back to main.
    static void resolveBatchMinimizeTargets(const Weak& weak, std::vector<MinimizeTarget> targets,
                                            int skippedOtherSpace);
    void finishBatchMinimize(const std::vector<MinimizeTarget>& targets, const std::vector<uint32_t>& resolved,
                             const std::vector<uint32_t>& unresolved, int skippedOtherSpace);

    // Hide (WindowActions+Hide)
    // The app's reconcile kPostHideReconcileDelay after its latest hide, replacing an earlier one.
    void schedulePostHideReconcile(int32_t pid);
    static void confirmHidePoll(const Weak& weak, int32_t pid, const QUuid& token,
                                const workspace::RunningApplication& app, double start, bool native,
                                const HideCompletion& completion);
    void finishToggleHide(int32_t pid, HideOutcome outcome);
    // Undoes an optimistic hide on the cards; `select` highlights the app's first card.
    void revertAppHidden(int32_t pid, bool select);
    void setAppHiddenOnCards(int32_t pid, bool hidden);
    // From the highlighted card on, wrapping, the first card of another app; stays when there is none.
    void moveHighlightOffApp(int32_t pid);
    struct BatchHideProgress {
        int requested = 0;
        int remaining = 0;
        int succeeded = 0;
        int sessionGeneration = 0;
    };
    void finishBatchHideItem(const std::shared_ptr<BatchHideProgress>& progress, int32_t pid, HideOutcome outcome);
    // The highlighted card a batch action leaves alone: none when "switcher.batchActionIncludesSelected"
    // includes it or no card is highlighted.
    std::optional<AXWindowInfo> batchExcludedCard() const;

    // Full screen (WindowActions+FullScreen)
    static void resolveFullScreenElement(const Weak& weak, uint32_t wid, int32_t pid);
    void finishFullScreenResolution(uint32_t wid, const std::optional<ax::Element>& element);
    void toggleFullScreen(uint32_t wid, const ax::Element& element);
    void pollFullScreenSpaceVisible(uint32_t wid, const ax::Element& element, const AXWindowInfo& card, int attempt);
    // card: as it was when the action began; its flag names the state to leave.
    void writeFullScreenState(uint32_t wid, const ax::Element& element, const AXWindowInfo& card);
    void scheduleFullScreenSettleAlignment(uint32_t wid, bool target);
    void alignCardsAfterFullScreenTransition(uint32_t wid, bool target, const SkyLight::GlobalWindowSnapshot& snapshot);

    // Focus mode's hide chain (WindowActions+FocusMode): from `index` on, the next regular, shown app
    // of `pids` is hidden, then the chain goes on; it stops as soon as the task is stale.
    void hideNextFocusModeApp(const FocusModeTask& task, std::vector<int32_t> pids, size_t index, int succeeded);

    // Re-pull (WindowActions+Repull): the panel shows what the action believes at once, and
    // kActionRepullDelay later what the window inventory says, merged with what the part knows better.
    void refreshAfterBatchAction(bool repull);
    void refreshAfterFullscreenWrite(uint32_t wid, bool target);
    void applyRepulledCards(int generation, const workspace::RunningApplication& app,
                            const std::set<int32_t>& hiddenPIDs, const std::vector<AXWindowInfo>& cards, bool observing);
    void applyRepulledAllAppsCards(int generation, const std::set<int32_t>& hiddenPIDs,
                                   const std::optional<std::vector<AXWindowInfo>>& cards);
    void arbitrateRepulledCardStates(int generation, const workspace::RunningApplication& app, uint32_t wid,
                                     bool target, const std::vector<AXWindowInfo>& cards, bool observing);
    // The re-read's cards without new windows of the just-hidden apps, with the session's own
    // minimizes kept while Accessibility agrees; empty when none is left.
    std::vector<AXWindowInfo> mergeRepulledCards(const std::vector<AXWindowInfo>& fresh,
                                                 const std::set<int32_t>& hiddenPIDs);
    // Whether a window the session minimized still is: no element, or "AXMinimized" reads true.
    static bool staysMinimized(const AXWindowInfo& card);
    // The fresh cards replace the panel's: in place when the order held, else by a reflow.
    void placeRepulledCards(const std::vector<AXWindowInfo>& cards, bool afterFullscreen);

    const OpenSessionState& session;
    Host& host;
    const std::shared_ptr<FocusModeTaskToken> focusModeTaskToken = std::make_shared<FocusModeTaskToken>();
    std::set<uint32_t> pendingFullscreenExits;
    dispatch::Queue minimizePreparation; // made on first use
    // Delayed steps and queued work hold the part weakly through this.
    std::shared_ptr<WindowActions*> self = std::make_shared<WindowActions*>(this);
};

} // namespace velmor
