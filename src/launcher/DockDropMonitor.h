#pragma once
// Notices a drop on the system Dock (a left mouse-up over it, seen by a global monitor) and asks
// for a synchronisation with the Dock's live order one trigger delay later; a series of drops
// leads to one call after the last. The Dock's frame is read once through Accessibility (else a
// 90-point band at the bottom of the pointer's screen) and kept until the screens change. Owned by
// DockAutoListenManager; main thread only.

#include "platform/Geometry.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/events/EventMonitor.h"
#include "platform/notifications/NotificationCenter.h"

#include <functional>
#include <memory>
#include <optional>

namespace velmor {

class DockDropMonitor {
public:
    DockDropMonitor(std::function<void()> onChange, dispatch::Seconds triggerDelay);
    ~DockDropMonitor();
    DockDropMonitor(const DockDropMonitor&) = delete;
    DockDropMonitor& operator=(const DockDropMonitor&) = delete;

    void start();
    void stop();

    // The Dock's frame in screen coordinates (cached).
    platform::ScreenRect dockFrame();

    std::function<void()> onChange;
    dispatch::Seconds triggerDelay = 1.0;
    std::optional<events::EventMonitor> globalMouseMonitor;
    dispatch::WorkItemPtr pendingWork;
    notifications::Observation screenObserver;
    std::optional<platform::ScreenRect> cachedDockFrame;

    static constexpr double kFallbackBandHeight = 90;

private:
    void handleMouseUp();
    std::optional<platform::ScreenRect> accessibilityDockFrame() const;
    std::shared_ptr<DockDropMonitor*> self; // handlers hold it weakly
};

} // namespace velmor
