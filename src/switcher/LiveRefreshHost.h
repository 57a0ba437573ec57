#pragma once
// What the live refresh asks of the rest of the switcher: the open session (its app, generation,
// cards, pictures and selection, which stay with the session; the live refresh reads them, marks a
// card and sets them whole), the panel it refreshes, and the parts it hands its work to (the reflow,
// the close batch and the window closer, the captures and the live pictures, the loader, the
// all-apps part). Given to the live refresh when it is made; the switcher implements it and outlives
// the live refresh. Main thread.

#include "model/AXWindowInfo.h"
#include "platform/workspace/RunningApplication.h"

#include <QImage>

#include <cstddef>
#include <optional>
#include <vector>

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

    // --- The open session ---
    // Raised at each opening; a load or a check of an older session is dropped.
    virtual int sessionGeneration() const = 0;
    // A single-app session's app; none in an all-apps session and without a session.
    virtual const std::optional<workspace::RunningApplication>& sessionApp() const = 0;
    virtual bool isGlobalSession() const = 0;
    virtual const std::vector<AXWindowInfo>& cards() const = 0;             // display order
    virtual const std::vector<std::optional<QImage>>& thumbnails() const = 0; // same order
    virtual int selectedIndex() const = 0;
    // The cards, their pictures and the selection change at once, without a reload.
    virtual void setCards(std::vector<AXWindowInfo> cards, std::vector<std::optional<QImage>> thumbnails,
                          int selectedIndex) = 0;
    // One card's marks change in place, without a reload.
    virtual void setCardMinimized(size_t index, bool minimized) = 0;
    virtual void setCardAppHidden(size_t index, bool hidden) = 0;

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
