/*
 * Finds at run time, by a cross-cast, whether the installed service also implements the monitor
 * pass.
 */
#include "platform/events/LocalMonitorPass.h"

#include "platform/events/Events.h"

namespace velmor::events {

std::optional<AppEvent> passLocalMonitors(const AppEvent& event)
{
    if (auto* pass = dynamic_cast<LocalMonitorPass*>(&service())) return pass->passLocalMonitors(event);
    return event;
}

} // namespace velmor::events
