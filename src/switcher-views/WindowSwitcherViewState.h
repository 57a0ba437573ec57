#pragma once
#include "platform/dispatch/Dispatch.h"

#include <QRectF>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace velmor {

// The switcher grid's own state: it survives every rebuild of the view value and starts afresh
// with each panel. Main thread.
struct WindowSwitcherViewState {
    std::map<int, QRectF> globalCardFrames;                // the last reported frame of each card
    std::optional<std::vector<uint32_t>> pendingShrinkFromIDs; // the slot order a running reflow shows
    int shrinkTransitionGeneration = 0;                    // reflow starts and ends
    int displayPage = 0;                                   // the page shown outside a turn
    bool hasAppeared = false;                              // the paged layout has appeared once
    int scrollTopRow = 0;                                  // the first row the last page change aimed at
    std::optional<int> incomingPage;                       // the page sliding in
    bool trackForward = true;
    bool trackCommitted = false;                           // the slide has started
    dispatch::WorkItemPtr trackLandingWork;                // the pending end of the running turn
    std::optional<double> trackLandingDue;                 // its due uptime
    std::optional<int> pinnedAnimatedRow;                  // the pinned layout's top row after a pinned turn
    bool isPinnedPageTurning = false;
};

} // namespace velmor
