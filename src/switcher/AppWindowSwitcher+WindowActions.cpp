// The switcher's side of its window-actions part: the link the part is given when it is made (the
// open session's cards and selection, the panel, the pictures, the window commands and the loaders),
// and the Space test and element lookup the switcher's other card actions share with it.

#include "switcher/AppWindowSwitcher.h"
#include "switcher/AppWindowSwitcherParts.h"

#include "model/AXWindowInfo.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/workspace/RunningApplication.h"
#include "switcher/LiveThumbnails.h"

#include "switcher/LoadedWindows.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelContent.h"
#include "switcher/PanelKeys.h"
#include "switcher/ThumbnailCapture.h"

#include "switcher/AllAppsAggregator.h"
#include "switcher/PanelReflow.h"
#include "switcher/SwitcherToasts.h"
#include "switcher/WindowActions.h"
#include "switcher/WindowInventory.h"
#include "switcher/WindowCommands.h"

namespace velmor {

// Gives the window-actions part its whole view of the switcher as forwarding calls, so that part
// needs no access to the switcher's other parts. Nothing is cached here: the session, panel and
// loaders are looked up anew on each call.
class AppWindowSwitcher::Parts::WindowActionsLink final : public WindowActions::Host {
public:
    explicit WindowActionsLink(AppWindowSwitcher& switcher) : s(switcher) {}
    using ThumbnailsByWindowID = WindowActions::ThumbnailsByWindowID;

    // --- The open session's cards and selection ---
    const std::vector<AXWindowInfo>& cards() const override { return s.session().cards(); }
    // The cards come out of cards() as a const list, so changes to them go through these setters.
    // An index stays right only until the cards are replaced; after that it has to be looked up
    // again with cardIndex.
    void setCardElement(size_t index, const ax::Element& element) override { s.session().setCardElement(index, element); }
    void setCardMinimized(size_t index, bool minimized) override { s.session().setCardMinimized(index, minimized); }
    void updateCard(size_t index, const std::function<void(AXWindowInfo&)>& change) override
    {
        s.session().updateCard(index, change);
    }
    void updateEachCard(const std::function<void(AXWindowInfo&)>& change) override { s.session().updateEachCard(change); }
    void markAppHidden(int32_t pid, bool hidden) override { s.session().markAppHidden(pid, hidden); }
    int selectedIndex() const override { return s.session().selectedIndex(); }
    void setSelectedIndex(int index) override { s.session().select(index); }
    std::optional<size_t> cardIndex(uint32_t wid) const override { return s.session().cardIndex(wid); }
    std::optional<workspace::RunningApplication> sessionApp() const override { return s.session().app(); }
    QUuid sessionOwnershipToken() const override { return s.session().ownershipToken(); }
    bool isManuallyMinimized(uint32_t wid) const override { return s.session().manuallyMinimizedWindowIDs().contains(wid); }
    void setManuallyMinimized(uint32_t wid, bool minimized) override { s.session().setManuallyMinimized(wid, minimized); }
    // Stamps the transition with the uptime at the call. The pictures link reads the map of
    // transitions back by window ID, so an age has to be worked out against the same clock.
    void markFullscreenTransition(uint32_t wid) override { s.session().beginFullscreenTransition(wid, dispatch::uptime()); }

    // --- A card action's frame ---
    bool enterCardAction(const QString& name, std::function<void()> action) override
    {
        // The action is moved on, so it belongs to the panel keys from here. Their verdict goes
        // back unchanged, and the caller has to look at it to learn how the entry went.
        return s.panelKeys().enterCardAction(name, std::move(action));
    }
    void consumePendingNavigationCapture() override { s.panelKeys().consumePendingNavigationCapture(); }
    void closeSwitcher() override { s.closeSwitcher(); }

    // --- Pictures ---
    void freezeLastFrames(const std::set<uint32_t>& windowIDs, SwitcherThumbnailCache::FrozenReason reason) override
    {
        s.liveThumbnails().freezeLastFrames(windowIDs, reason);
    }
    void pauseLiveThumbnailRefresh() override { s.liveThumbnails().pauseLiveThumbnailRefresh(); }

    // --- The panel ---
    void refreshPanelContent() override { s.panelContent().reloadSwitcherContent(false); }
    // With false this does the same as refreshPanelContent above; the separate name spares callers
    // the flag.
    void reloadSwitcherContent(bool animated) override { s.panelContent().reloadSwitcherContent(animated); }
    ThumbnailsByWindowID currentThumbnailsByWindowID() const override { return s.panelReflow().currentThumbnailsByWindowID(); }
    std::optional<uint32_t> selectedWindowID() const override { return s.panelReflow().selectedWindowID(); }
    // The three calls from here on take the same arguments and differ in the reflow they ask for.
    // Pictures travel by window ID and not by position, so they still find their card when the new
    // list has another order or length.
    void replaceCards(const std::vector<AXWindowInfo>& windows, const ThumbnailsByWindowID& thumbnails,
                      std::optional<uint32_t> preferred) override
    {
        s.panelReflow().replaceCards(windows, thumbnails, preferred);
    }
    void reflowPanelAfterActionRepull(const std::vector<AXWindowInfo>& windows, const ThumbnailsByWindowID& thumbnails,
                                      std::optional<uint32_t> preferred) override
    {
        s.panelReflow().reflowPanelAfterActionRepull(windows, thumbnails, preferred);
    }
    void reflowPanelAfterBatchMinimize(const std::vector<AXWindowInfo>& windows, const ThumbnailsByWindowID& thumbnails,
                                       std::optional<uint32_t> preferred) override
    {
        s.panelReflow().reflowPanelAfterBatchMinimize(windows, thumbnails, preferred);
    }
    void captureMissingThumbnails(const ThumbnailsByWindowID& kept) override
    {
        // The capture part wants window IDs, not pictures, so the kept map is first reduced to the
        // IDs that have a thumbnail.
        s.thumbnailCapture().captureMissingThumbnails(PanelReflow::windowIDsWithThumbnail(kept));
    }

    // --- Toasts ---
    void showCrossSpaceBlockedHUD() override { SwitcherToasts::showCrossSpaceBlockedHUD(); }
    void showSkippedOtherSpaceWindowsHUD(int count) override { SwitcherToasts::showSkippedOtherSpaceWindowsHUD(count); }

    // --- Accessibility window commands ---
    void minimizeWindowOnQueue(const ax::Element& element, int32_t pid, uint32_t wid) override
    {
        // Minimizing goes to the switcher's own command object and carries the process and window
        // IDs. The reverse below is a static call that needs nothing but the element.
        s.windowCommands().minimizeWindowOnQueue(element, pid, wid);
    }
    void unminimizeWindowOnQueue(const ax::Element& element) override
    {
        WindowCommands::unminimizeWindowOnQueue(element);
    }
    void readMinimizedStates(const std::vector<uint32_t>& wids,
                             std::function<void(std::map<uint32_t, bool>)> completion) override
    {
        WindowCommands::readMinimizedStates(wids, std::move(completion));
    }
    std::optional<bool> writeFullScreenAttribute(const ax::Element& window, uint32_t wid, bool target) override
    {
        // The result has three states, true, false and empty, and is passed on as it is, so a
        // caller must not treat empty as false without meaning to.
        return WindowCommands::writeFullScreenAttribute(window, wid, target);
    }

    // --- Loads ---
    void loadAppWindowsForAction(WindowLoadUse use, const workspace::RunningApplication& app,
                                 WindowActions::RepullCompletion completion) override
    {
        // Copied out because app is a reference that may be gone by the time the load completes;
        // the completion captures the number and never touches app.
        const int32_t pid = app.processIdentifier();
        // The generation is read here, when the load starts, so the request belongs to the session
        // open at this moment and not to one opened while it runs.
        s.windowInventory().loadAppWindows(use, s.session().generation(), app, false, nullptr,
                                              [pid, completion = std::move(completion)](const LoadedWindows& record) {
                                                  // Whether the app is observed is asked when the load
                                                  // completes, not when it starts, so the answer fits
                                                  // the moment the cards are delivered.
                                                  completion(record.cards, WindowInventory::isObserved(pid));
                                              });
    }
    void startAllAppsInventory(int generation, AllAppsCompletion completion) override
    {
        // Here the caller supplies the generation, unlike loadAppWindowsForAction, which reads it
        // from the session itself.
        s.allApps().startAllAppsInventory(generation, false, std::move(completion));
    }
    void scheduleAllAppsRepullAfterAction(uint32_t wid, std::optional<bool> expectedMinimized,
                                          std::optional<bool> expectedFullscreen) override
    {
        s.allApps().scheduleAllAppsRepullAfterAction(wid, expectedMinimized, expectedFullscreen);
    }
    void scheduleAllAppsRefreshAfterFullscreenExit() override
    {
        s.allApps().scheduleAllAppsRefreshAfterFullscreenExit();
    }

private:
    // Not owned; the switcher must live as long as this link.
    AppWindowSwitcher& s;
};

void AppWindowSwitcher::Parts::makeWindowActions(AppWindowSwitcher& s)
{
    // The link comes first because the part is built from a reference to it. Parts keeps both, and
    // the link must not be replaced while the part is alive, or that reference would dangle.
    windowActionsLink = std::make_shared<WindowActionsLink>(s);
    windowActionsPart = std::make_shared<WindowActions>(openSessionState(), *windowActionsLink);
}

// Both accessors dereference the part, so makeWindowActions must have run before them.
WindowActions& AppWindowSwitcher::windowActions() { return *parts->windowActionsPart; }
const WindowActions& AppWindowSwitcher::windowActions() const { return *parts->windowActionsPart; }

} // namespace velmor
