#pragma once
// The switcher's parts and the links they reach the switcher through, for the switcher's own source
// files only: tests, tools and the benchmarks reach a part through the switcher's accessors.
//
// Each link class is defined, and its part made, in the switcher's file for that part
// (`AppWindowSwitcher+Part.cpp`), where the link is complete. The constructor makes them in the
// order of the fields below; the fields go in the reverse order, so a part never outlives what it
// was given. Shared pointers take their deleter where the type is complete, so this header needs
// none of the types it holds.

#include "switcher/AppWindowSwitcher.h"

#include <memory>

namespace velmor {

struct AppWindowSwitcher::Parts {
    // Makes every link and part; none of them calls the switcher while it is made.
    explicit Parts(AppWindowSwitcher& switcher);
    ~Parts();
    Parts(const Parts&) = delete;
    Parts& operator=(const Parts&) = delete;

    class PanelWindowsLink;
    class SplitLink;
    class TriggerKeysLink;
    class WindowInventoryLink;
    class PicturesLink;
    class WindowCloserLink;
    class CloseBatchLink;
    class PanelReflowLink;
    class LiveRefreshLink;
    class PrewarmLink;
    class AllAppsLink;
    class FocusAndLaunchLink;
    class WindowActionsLink;
    class PanelKeysLink;
    class PanelContentLink;
    class SessionLifeCycleLink;

    // What the parts read of the open session: the all-apps link answers for it.
    const OpenSessionState& openSessionState() const;

    // Made before the switcher's other state and gone after it.
    std::shared_ptr<PanelWindowsLink> panelWindowsLink;
    std::shared_ptr<PanelWindows> panelWindowsPart;
    // Made before the split part, which writes frames through it, and gone after it.
    std::shared_ptr<WindowCommands> windowCommandsPart;
    std::shared_ptr<SplitLink> splitLink;
    std::shared_ptr<SplitController> splitPart;
    // Made before the parts that read it and gone after them.
    std::shared_ptr<OpenSession> openSessionPart;
    std::shared_ptr<TriggerKeysLink> triggerKeysLink;
    std::shared_ptr<TriggerKeys> triggerKeysPart;
    std::shared_ptr<WindowInventoryLink> windowInventoryLink;
    std::shared_ptr<WindowInventory> windowInventoryPart;
    // The one link of both picture parts; the live part is made after the capture part, which it is given.
    std::shared_ptr<PicturesLink> picturesLink;
    std::shared_ptr<ThumbnailCapture> thumbnailCapturePart;
    std::shared_ptr<LiveThumbnails> liveThumbnailsPart;
    // The closer, made before the close batch, which reads the closer's closes.
    std::shared_ptr<WindowCloserLink> windowCloserLink;
    std::shared_ptr<WindowCloser> windowCloserPart;
    std::shared_ptr<CloseBatchLink> closeBatchLink;
    std::shared_ptr<CloseBatch> closeBatchPart;
    std::shared_ptr<PanelReflowLink> panelReflowLink;
    std::shared_ptr<PanelReflow> panelReflowPart;
    std::shared_ptr<LiveRefreshLink> liveRefreshLink;
    std::shared_ptr<LiveRefresh> liveRefreshPart;
    // Made after the capture part it captures through, and gone before it.
    std::shared_ptr<PrewarmLink> prewarmLink;
    std::shared_ptr<ThumbnailPrewarm> prewarmPart;
    std::shared_ptr<AllAppsLink> allAppsLink;
    std::shared_ptr<AllAppsAggregator> allAppsPart;
    std::shared_ptr<FocusAndLaunchLink> focusAndLaunchLink;
    std::shared_ptr<FocusAndLaunch> focusAndLaunchPart;
    // Reads the open session through the all-apps link, made before it.
    std::shared_ptr<WindowActionsLink> windowActionsLink;
    std::shared_ptr<WindowActions> windowActionsPart;
    std::shared_ptr<PanelKeysLink> panelKeysLink;
    std::shared_ptr<PanelKeys> panelKeysPart;
    std::shared_ptr<PanelContentLink> panelContentLink;
    std::shared_ptr<PanelContent> panelContentPart;
    // Drives every part above through its link, so it is made after them and gone before them.
    std::shared_ptr<SessionLifeCycleLink> sessionLifeCycleLink;
    std::shared_ptr<SessionLifeCycle> sessionLifeCyclePart;

private:
    // Each makes one part's link and then the part, in the switcher's file for that part.
    void makePanelWindows(AppWindowSwitcher& s);
    void makeWindowCommands();
    void makeSplit(AppWindowSwitcher& s);
    void makeOpenSession();
    void makeTriggerKeys(AppWindowSwitcher& s);
    void makeWindowInventory(AppWindowSwitcher& s);
    void makePictures(AppWindowSwitcher& s);
    void makeWindowCloser(AppWindowSwitcher& s);
    void makeCloseBatch(AppWindowSwitcher& s);
    void makePanelReflow(AppWindowSwitcher& s);
    void makeLiveRefresh(AppWindowSwitcher& s);
    void makePrewarm(AppWindowSwitcher& s);
    void makeAllApps(AppWindowSwitcher& s);
    void makeFocusAndLaunch(AppWindowSwitcher& s);
    void makeWindowActions(AppWindowSwitcher& s);
    void makePanelKeys(AppWindowSwitcher& s);
    void makePanelContent(AppWindowSwitcher& s);
    void makeSessionLifeCycle(AppWindowSwitcher& s);
};

} // namespace velmor
