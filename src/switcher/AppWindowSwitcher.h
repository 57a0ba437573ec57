#pragma once
// The window switcher: one shared instance that lives as long as its composition root and owns every
// switcher session (a panel open over the windows of one app or of all apps). It is the façade the
// rest of the program calls: the hot keys' and the session's entry points, the input its panel
// windows hand it, and one accessor per part. Every concern is a part with state of its own that
// reaches the switcher only through the link it is given when it is made; the switcher itself holds
// the parts, the session trace and the weak handle its delayed steps use. Creating it makes every
// part in a fixed order (AppWindowSwitcherParts.h); no part opens a window, monitor, tap or timer
// then. src/switcher/README.md lists the parts with what each owns and is given.
//
// Main thread: the parts' state is read and written there, and work done elsewhere hands its results
// back before it touches any. The exceptions say so in their part's header (the focus-mode token and
// the live-frame store carry their own lock). The hot-key and session entry points may be called
// from any thread; they hop to main.

#include "platform/Geometry.h"
#include "platform/events/KeyCodes.h"
#include "platform/events/ModifierFlags.h"
#include "switcher-views/SwitcherInputTarget.h"
#include "switcher/OpenSessionState.h"
#include "switcher/SwitcherSessionEvent.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace velmor {

struct AXWindowInfo;
namespace workspace {
class RunningApplication;
}

// The session's panel, a window of the switcher views.
class SwitcherPanel;
// The parts.
class SplitController;
class WindowCommands;
class ThumbnailPrewarm;
class AllAppsAggregator;
class FocusAndLaunch;
class WindowActions;
class CloseBatch;
class WindowCloser;
class PanelWindows;
class PanelReflow;
class ThumbnailCapture;
class LiveThumbnails;
class TriggerKeys;
class WindowInventory;
class OpenSession;
class LiveRefresh;
class SessionLifeCycle;
class PanelKeys;
class PanelContent;

class AppWindowSwitcher final : public SwitcherInputTarget {
public:
    static AppWindowSwitcher& shared();
    AppWindowSwitcher();
    ~AppWindowSwitcher();
    AppWindowSwitcher(const AppWindowSwitcher&) = delete;
    AppWindowSwitcher& operator=(const AppWindowSwitcher&) = delete;

    // --- Panel windows ---
    // The panel windows (PanelWindows): the session's panel and the panels fading out, the
    // overlays, the page dots, the floating title, the panel's size, place and glide, and the
    // presentation. They ask the switcher through the link they are given (AppWindowSwitcher+PanelWindows).
    PanelWindows& panelWindows();
    const PanelWindows& panelWindows() const;
    // The panel of the open session; none without one.
    const std::shared_ptr<SwitcherPanel>& switcherWindow() const;

private:
    // Every part and the link it reaches the switcher through (AppWindowSwitcherParts.h), made before
    // the switcher's other state and gone after it.
    struct Parts;
    std::unique_ptr<Parts> parts;

public:
    // --- Panel content ---
    // The panel-content part (PanelContent): the view value of the open session and its reload into
    // the panel's view, and the selected card's rectangle. It asks the switcher through the link it
    // is given when it is made (AppWindowSwitcher+PanelContent).
    PanelContent& panelContent();
    const PanelContent& panelContent() const;

    // --- Split popups and split animation ---
    // The split part (SplitController): the split popups and their keys, the ring's pointer, the
    // preview and the apply on release. It asks the rest of the switcher through the link it is given
    // when it is made (AppWindowSwitcher+Split); the panel keys, the cancel tap and the release hand it
    // the keys that are its.
    SplitController& split();
    const SplitController& split() const;
    // The ring's pointer input, as the panel and the overlays hand it over while the ring is open;
    // points in screen coordinates. The part answers.
    bool isRadialPopupOpen() const override;
    bool beginRadialCenterDrag(platform::ScreenPoint at) override;
    void dragRadialCenter(platform::ScreenPoint to) override;
    bool endRadialCenterDrag() override;
    void toggleRadialScaleMode(bool rightButton, platform::ScreenPoint at) override;
    // The Accessibility window commands (WindowCommands): minimize and un-minimize on their queue,
    // the full-screen write, and the split frame write with its animation and correction.
    WindowCommands& windowCommands();
    const WindowCommands& windowCommands() const;

    // --- The open session ---
    // The open session's own state (OpenSession): which session it is, its cards and their pictures,
    // the selection, where the cards sit and the windows it changed itself. Every concern reads and
    // changes the session through it.
    OpenSession& session();
    const OpenSession& session() const;

    // --- All-apps session ---
    // The all-apps part (AllAppsAggregator): the aggregation of every running app's windows, the
    // all-apps press, the refreshes of an open all-apps panel and the temporary observers. It reads
    // the open session and asks the rest of the switcher through the link it is given when it is
    // made (AppWindowSwitcher+AllApps).
    AllAppsAggregator& allApps();
    const AllAppsAggregator& allApps() const;
    // How long a card's window's full-screen change counts as running.
    static constexpr double kFullscreenTransitionWindow = OpenSessionState::kFullscreenTransitionWindow;

    // --- Trigger keys, release detection and key repeat ---
    // The trigger-keys part (TriggerKeys): the hot keys held, the session's trigger with the monitors,
    // the release watchdog and the cancel tap that listen while a panel is open, the key repeat and the
    // release. It asks the switcher through the link it is given when it is made
    // (AppWindowSwitcher+TriggerKeys).
    TriggerKeys& triggerKeys();
    const TriggerKeys& triggerKeys() const;

    // --- Inventory request ---
    // The window-inventory part (WindowInventory): the app hot key's request for an app's windows, the
    // one loader of every use and the verdict on a press's result. It asks the switcher through the
    // link it is given when it is made (AppWindowSwitcher+WindowInventory).
    WindowInventory& windowInventory();
    const WindowInventory& windowInventory() const;
    // +1, or −1 while every modifier of the `reverse` action is held (none stored: never).
    static int pressDirection();

    // --- Thumbnail capture and live thumbnails ---
    // The capture part (ThumbnailCapture): who may capture a window now, the capture paths, the card
    // pictures fitted to their canvas, the session's pictures in stages and the missing ones. It reads
    // and writes the open session's cards and pictures through the link it is given when it is made
    // (AppWindowSwitcher+ThumbnailCapture).
    ThumbnailCapture& thumbnailCapture();
    const ThumbnailCapture& thumbnailCapture() const;
    // The live-thumbnail part (LiveThumbnails): the live refresh of the open panel's pictures, its pause
    // around a window's change of state and the selected card's video. It captures through the capture
    // part and asks the switcher through the link it is given when it is made
    // (AppWindowSwitcher+ThumbnailCapture).
    LiveThumbnails& liveThumbnails();
    const LiveThumbnails& liveThumbnails() const;

    // --- Close pipeline ---
    // Whether close work of any kind still runs (capture, the selected-card video, the close path and
    // the confirmation on release wait for it).
    bool isCloseWorkInFlight() const;
    // The windows busy closing: pending, queued, ghosts, silent and hidden-preflight closes.
    std::set<uint32_t> closingWindowIDs() const;

    // The window closer, a part of its own (WindowCloser): the close key's request and the hidden
    // apps' preflights, the attempt, the pending closes and the confirmations with their time-outs,
    // the recovery and the minimized-window rescue. It asks the rest of the switcher through the
    // link it is given when it is made (AppWindowSwitcher+WindowCloser).
    WindowCloser& windowCloser();
    const WindowCloser& windowCloser() const;

    // The close batch, a part of its own (CloseBatch): the queue of closed windows and their ghost
    // cards, the effects, the landing, the shrink of the panel and the closes across pages. It asks
    // the rest of the switcher through the link it is given when it is made (AppWindowSwitcher+ClosePipeline).
    CloseBatch& closeBatch();
    const CloseBatch& closeBatch() const;

    // --- Focus and launch ---
    // The part that brings a window or an app to the front (FocusAndLaunch): the focus roads, the
    // launch and the reopen. It asks the switcher through the link it is given when it is made
    // (AppWindowSwitcher+FocusAndLaunch).
    FocusAndLaunch& focusAndLaunch();
    const FocusAndLaunch& focusAndLaunch() const;

    // --- Session life cycle ---
    // The life-cycle part (SessionLifeCycle): the opening of a session, the moves of its selection, the
    // release and the confirmation, and the end with the panel's fade-out. It reaches the open session,
    // the panel windows and the parts it starts and stops through the link it is given when it is made
    // (AppWindowSwitcher+SessionLifeCycle); the entry points below hand over to it.
    SessionLifeCycle& sessionLifeCycle();
    const SessionLifeCycle& sessionLifeCycle() const;
    // Opens a session over the cards (no app: all apps), ending any open one first. Any thread.
    void openSwitcherSession(const std::optional<workspace::RunningApplication>& app,
                             const std::vector<AXWindowInfo>& windows, events::KeyCode triggerKeyCode,
                             events::ModifierFlags triggerModifiers);
    // Ends the session. Without a completion the panel fades out; with one it leaves the screen at
    // once, the completion runs, and then the panel closes. Any thread.
    void closeSwitcher(std::function<void()> completion = {});
    // A click outside the cards. Any thread.
    void dismissSwitcher() override;
    // One step of the highlight (+1 forward, −1 back), skipping cards busy closing. Any thread.
    void moveSelection(int direction);
    // Closes the session, then focuses the card's window (or re-opens its app when it is dead). Any thread.
    void confirmSelection(int index);

    // Each session event as it happens, with its own fields (the scenario runner's session lines);
    // none stops the trace.
    using SessionTrace = SwitcherSessionTrace;
    void setSessionTrace(SessionTrace trace) { sessionTrace = std::move(trace); }

    // --- Hot-key entry points (any thread; they hop to main) ---
    // A launcher app's hot key went down (modifiers: device-independent flags).
    void handleAppHotkeyPressed(const QString& bundleID, const QString& path, events::KeyCode keyCode,
                                events::ModifierFlags modifiers);
    // The all-apps hot key went down.
    void handleAllAppsHotkeyPressed(events::KeyCode keyCode, events::ModifierFlags modifiers);
    // A hot key was released; only the session's trigger key matters to an open panel.
    void handleTriggerKeyUp(events::KeyCode keyCode);

    // --- Panel keys ---
    // The panel-keys part (PanelKeys): what a key-down means while the panel is up, the C key's
    // exclusion draft and the entry of every card action. It asks the switcher through the link it
    // is given when it is made (AppWindowSwitcher+PanelKeys); the key-down monitors reach it through
    // the trigger keys' link.
    PanelKeys& panelKeys();
    const PanelKeys& panelKeys() const;
    // The panel window's key-down, handed to the part.
    bool handlePanelKeyDown(const events::AppEvent& event) override;

    // --- Window actions ---
    // The window-actions part (WindowActions): the minimize, hide and full-screen keys with their
    // batches, focus mode's hide chain and the re-pull of the cards after an action. It reads the open
    // session and asks the switcher through the link it is given when it is made
    // (AppWindowSwitcher+WindowActions).
    WindowActions& windowActions();
    const WindowActions& windowActions() const;

    // --- Reflow of the open panel ---
    // The reflow part (PanelReflow): the frozen layout and the follow of the selection while the
    // cards change on the open panel, and the replacement of the cards. It reads and sets the
    // session's cards through the link it is given when it is made (AppWindowSwitcher+PanelReflow);
    // the close batch's shrink freezes and ends the same layout through the batch's link.
    PanelReflow& panelReflow();
    const PanelReflow& panelReflow() const;

    // --- Live refresh of an open panel ---
    // The live-refresh part (LiveRefresh): the window monitor's news on the open session's windows
    // (created, destroyed, minimized, hidden), the fresh inventory that replaces the cards, the closes
    // that land when their window goes, the re-pull once after a single-app session opened and the
    // stuck-window recheck each second. It reads and sets the session's cards through the link it is
    // given when it is made (AppWindowSwitcher+LiveRefresh).
    LiveRefresh& liveRefresh();
    const LiveRefresh& liveRefresh() const;

    // --- Prewarm ---
    // The prewarm part (ThumbnailPrewarm): the start-up thumbnail and panel-view prewarms and the
    // new-window prewarm. It captures through the capture part and asks the switcher through the link
    // it is given when it is made (AppWindowSwitcher+Prewarm).
    ThumbnailPrewarm& prewarm();
    const ThumbnailPrewarm& prewarm() const;

private:
    // Delayed steps and callbacks hold the switcher weakly.
    std::weak_ptr<AppWindowSwitcher*> weakSelf() const { return self; }
    static AppWindowSwitcher* alive(const std::weak_ptr<AppWindowSwitcher*>& weak)
    {
        const auto strong = weak.lock();
        return strong ? *strong : nullptr;
    }
    // What the panel window hands its switcher.
    void handlePanelFlagsChanged(events::ModifierFlags flags) override;

    SessionTrace sessionTrace;

    // Delayed steps and queued work hold the switcher weakly through this.
    std::shared_ptr<AppWindowSwitcher*> self;
};

} // namespace velmor
