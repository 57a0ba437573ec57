/*
 * Keeps one replaceable sink under a mutex and builds an event's fields only when a sink is set.
 */
#include "services/EventTraceChannel.h"

namespace velmor {

void EventTraceChannel::setSink(Sink s)
{
    std::lock_guard guard(mutex);
    sink = std::move(s);
}

bool EventTraceChannel::isOn() const
{
    std::lock_guard guard(mutex);
    return sink != nullptr;
}

void EventTraceChannel::trace(const QString& event, const std::function<platform::ValueDict()>& fields)
{
    // Calling a copy leaves the mutex free, so the sink may itself call setSink().
    Sink s;
    {
        std::lock_guard guard(mutex);
        s = sink;
    }
    if (s) s(event, fields());
}

} // namespace velmor
