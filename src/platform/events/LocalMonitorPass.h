#pragma once
#include "platform/events/AppEvent.h"

#include <optional>

namespace velmor::events {

// A backend whose local monitors can see key and flags events that a real display handed to one of
// our windows outside the backend's own event path (Qt's key events in an interactive run).
class LocalMonitorPass {
public:
    virtual ~LocalMonitorPass() = default;
    // Our local monitors see the event in installation order. Answers the event that goes on to the
    // window, or none when a monitor swallowed it.
    virtual std::optional<AppEvent> passLocalMonitors(const AppEvent& event) = 0;
};

// Through the installed backend; the event unchanged when it has no local monitors to pass. Main.
std::optional<AppEvent> passLocalMonitors(const AppEvent& event);

} // namespace velmor::events
