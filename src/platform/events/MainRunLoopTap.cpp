/*
 * Keeps a tap and its run-loop source together in one movable handle. install() builds both or
 * reports the step that failed, and the destructor and move assignment share remove() for taking
 * them down.
 */
#include "platform/events/MainRunLoopTap.h"

namespace velmor::events {

std::variant<MainRunLoopTap, MainRunLoopTap::Failure> MainRunLoopTap::install(TapLocation location,
                                                                              TapPlacement placement,
                                                                              TapOptions options, EventMask mask,
                                                                              TapCallback callback)
{
    auto created = EventTap::create(location, placement, options, mask, std::move(callback));
    if (!created) return Failure::tapCreate;
    auto source = created->runLoopSource();
    if (!source) return Failure::runLoopSource; // the tap is released with `created`
    source->addToMainRunLoop();
    // Enabled last, once the main run loop already has the source.
    created->enable(true);
    return MainRunLoopTap(std::move(*created), std::move(*source));
}

MainRunLoopTap& MainRunLoopTap::operator=(MainRunLoopTap&& other) noexcept
{
    if (this != &other) {
        // What this handle still holds is taken down in order before its members are overwritten.
        remove();
        tap = std::move(other.tap);
        source = std::move(other.source);
    }
    return *this;
}

MainRunLoopTap::~MainRunLoopTap() { remove(); }

void MainRunLoopTap::enable(bool enabled) const
{
    if (tap) tap->enable(enabled);
}

void MainRunLoopTap::remove()
{
    if (tap) tap->enable(false);
    if (source) {
        source->removeFromMainRunLoop();
        source->invalidate();
    }
    // The source goes before the tap it was made from; with both empty, another call does nothing.
    source.reset();
    tap.reset();
}

} // namespace velmor::events
