#pragma once
// What the session's life cycle asks of the rest of the switcher: the open session it opens, moves
// and clears, the panel windows it shows and takes down, the content's reload, the close work that
// holds a release, the session's trace, and the parts it starts and stops with a session (the
// trigger keys, the captures and the live pictures, the live refresh, the split popups, the close
// batch and the window closer, the reflow, the all-apps part, the window actions, the focus and
// launch). Given to the life cycle when it is made; the switcher implements it and outlives the life
// cycle. Main thread.

#include "model/AXWindowInfo.h"
#include "platform/Value.h"
#include "platform/workspace/RunningApplication.h"
#include "switcher/SwitcherSessionEvent.h"

#include <cstdint>
#include <functional>
#include <set>

namespace velmor {

class AllAppsAggregator;
class CloseBatch;
class FocusAndLaunch;
class LiveRefresh;
class LiveThumbnails;
class OpenSession;
class PanelReflow;
class PanelWindows;
class SplitController;
class ThumbnailCapture;
class TriggerKeys;
class WindowActions;
class WindowCloser;

class SessionLifeCycleHost {
public:
    virtual ~SessionLifeCycleHost() = default;

    // --- The open session and its panel ---
    virtual OpenSession& session() = 0;
    virtual const OpenSession& session() const = 0;
    virtual PanelWindows& panelWindows() = 0;
    // The panel redrawn from the session as it is now.
    virtual void reloadSwitcherContent(bool animated) = 0;
    // The session's own trace of what happened; empty when no one listens.
    virtual const SwitcherSessionTrace& sessionTrace() const = 0;

    // --- Close work ---
    // Whether close work of any kind still runs, and the windows busy closing.
    virtual bool isCloseWorkInFlight() const = 0;
    virtual std::set<uint32_t> closingWindowIDs() const = 0;

    // --- The parts a session starts and stops ---
    virtual TriggerKeys& triggerKeys() = 0;
    virtual ThumbnailCapture& thumbnailCapture() = 0;
    virtual LiveThumbnails& liveThumbnails() = 0;
    virtual const LiveThumbnails& liveThumbnails() const = 0;
    virtual LiveRefresh& liveRefresh() = 0;
    virtual SplitController& split() = 0;
    virtual CloseBatch& closeBatch() = 0;
    virtual WindowCloser& windowCloser() = 0;
    virtual PanelReflow& reflow() = 0;
    virtual AllAppsAggregator& allApps() = 0;
    virtual WindowActions& windowActions() = 0;
    virtual FocusAndLaunch& focusAndLaunch() = 0;
};

} // namespace velmor
