/*
 * Turns a left mouse-up seen by the global monitor into a delayed onChange call when the pointer
 * lies inside the Dock's rectangle. start() installs that monitor and the screen-change observer;
 * handleMouseUp() asks dockFrame() for the rectangle and then replaces the pending work item. The
 * handlers reach the object through a weak pointer to a shared cell that holds its address, so one
 * that runs after destruction finds nothing to call.
 */
#include "launcher/DockDropMonitor.h"

#include "launcher/DockBarApp.h"
#include "platform/ax/Accessibility.h"
#include "platform/ax/Constants.h"
#include "platform/events/EventTypes.h"
#include "platform/events/Events.h"
#include "platform/screens/Screens.h"

namespace velmor {

DockDropMonitor::DockDropMonitor(std::function<void()> onChange, dispatch::Seconds triggerDelay)
    : onChange(std::move(onChange)), triggerDelay(triggerDelay), self(std::make_shared<DockDropMonitor*>(this))
{
}

// The cell is emptied first, so a handler that still gets a lock on it reads null instead of a
// dead object.
DockDropMonitor::~DockDropMonitor()
{
    *self = nullptr;
    stop();
}

void DockDropMonitor::start()
{
    // A second start() keeps the running monitor; stop() resets it, which lets a later start()
    // install everything again.
    if (globalMouseMonitor) return;
    std::weak_ptr<DockDropMonitor*> weak = self;
    globalMouseMonitor = events::addGlobalMonitor(events::eventMask(events::kEventLeftMouseUp), [weak](const events::AppEvent&) {
        if (auto alive = weak.lock(); alive && *alive) (*alive)->handleMouseUp();
    });
    auto& centre = notifications::defaultCenter();
    screenObserver = notifications::Observation(
        centre, centre.addObserver(notifications::kApplicationDidChangeScreenParameters,
                                   [weak](const notifications::Notification&) {
                                       if (auto alive = weak.lock(); alive && *alive) (*alive)->cachedDockFrame.reset();
                                   },
                                   dispatch::main()));
}

void DockDropMonitor::stop()
{
    globalMouseMonitor.reset();
    // Dropping the pointer alone need not stop an item already handed to the queue, hence the
    // cancel.
    if (pendingWork) pendingWork->cancel();
    pendingWork.reset();
    screenObserver.reset();
}

void DockDropMonitor::handleMouseUp()
{
    const platform::ScreenRect frame = dockFrame();
    // Where the pointer is now, not where the event happened: a drop that ended elsewhere is no drop.
    if (!frame.contains(events::mouseLocation())) return;
    // With a delay of 1.0, drops at 0 s and 0.6 s give one call, at about 1.6 s.
    if (pendingWork) pendingWork->cancel();
    std::weak_ptr<DockDropMonitor*> weak = self;
    pendingWork = dispatch::WorkItem::create([weak] {
        if (auto alive = weak.lock(); alive && *alive && (*alive)->onChange) (*alive)->onChange();
    });
    dispatch::main().asyncAfter(triggerDelay, pendingWork);
}

std::optional<platform::ScreenRect> DockDropMonitor::accessibilityDockFrame() const
{
    const std::optional<ax::Element> list = DockBarApp::dockListElement();
    if (!list) return std::nullopt;
    const ax::AttributeResult frame = ax::copyAttribute(*list, ax::kAXFrameAttribute);
    const auto rect = frame.ok() ? frame.value.asRect() : std::nullopt;
    if (!rect) return std::nullopt;
    // Flipped against the highest screen top, not the primary's: the Dock's own reference.
    const double top = screens::highestMaxY();
    // Accessibility counts y downward from the top, screen rectangles upward, so the lower edge
    // becomes the origin: top 1000, y 920, height 80 gives 1000 - 1000 = 0.
    return platform::ScreenRect{rect->x, top - rect->maxY(), rect->width, rect->height};
}

platform::ScreenRect DockDropMonitor::dockFrame()
{
    if (cachedDockFrame) return *cachedDockFrame;
    std::optional<platform::ScreenRect> frame = accessibilityDockFrame();
    if (!frame) {
        const platform::ScreenPoint pointer = events::mouseLocation();
        const std::vector<screens::Screen> all = screens::screens();
        std::optional<screens::Screen> screen;
        for (const screens::Screen& s : all) {
            if (s.frame.contains(pointer)) {
                screen = s;
                break;
            }
        }
        // When no screen contains the pointer, the main screen serves, then the first one listed;
        // without any screen the rectangle is empty.
        if (!screen) screen = screens::mainScreen();
        if (!screen && !all.empty()) screen = all.front();
        frame = screen ? platform::ScreenRect{screen->frame.x, screen->frame.y, screen->frame.width, kFallbackBandHeight}
                       : platform::ScreenRect{};
    }
    // The fallback is stored like a measured frame, so Accessibility is not asked again before a
    // screen change.
    cachedDockFrame = frame;
    return *frame;
}

} // namespace velmor
