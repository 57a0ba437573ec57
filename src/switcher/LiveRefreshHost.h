#pragma once
// What the live refresh asks of the rest of the switcher: the panel it refreshes and the parts it
// hands its work to (the reflow, the close batch and the window closer, the captures and the live
// pictures, the loader, the all-apps part). The open session itself is given to the live refresh
// apart. Given to the live refresh when it is made; the switcher implements it and outlives
// the live refresh. Main thread.

namespace velmor {

class AllAppsAggregator;
class CloseBatch;
class LiveThumbnails;
class PanelReflow;
class ThumbnailCapture;
class WindowCloser;
class WindowInventory;

class LiveRefreshHost {
public:
    virtual ~LiveRefreshHost() = default;

    // --- The panel ---
    virtual bool hasPanel() const = 0;
    virtual void reloadSwitcherContent(bool animated) = 0;
    virtual void closeSwitcher() = 0;

    // --- The parts it hands its work to ---
    virtual PanelReflow& reflow() = 0;
    virtual CloseBatch& closeBatch() = 0;
    virtual WindowCloser& windowCloser() = 0;
    virtual ThumbnailCapture& thumbnailCapture() = 0;
    virtual LiveThumbnails& liveThumbnails() = 0;
    virtual WindowInventory& windowInventory() = 0;
    virtual AllAppsAggregator& allApps() = 0;
};

} // namespace velmor
