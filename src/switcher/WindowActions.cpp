// The window-actions part's frame: what it is made with, and the helpers its card actions share.

#include "switcher/WindowActions.h"

#include "inventory/SkyLightState.h"
#include "platform/workspace/Workspace.h"
#include "switcher/OpenSessionState.h"

namespace velmor {

WindowActions::WindowActions(const OpenSessionState& session, Host& host)
    : session(session)
    , host(host)
{
}

WindowActions::~WindowActions() = default;

// --- Shared helpers of the card actions ---

std::optional<workspace::RunningApplication> WindowActions::actionApp(const AXWindowInfo& card) const
{
    if (std::optional<workspace::RunningApplication> app = workspace::runningApplication(card.owner.pid)) return app;
    return host.sessionApp();
}

int32_t WindowActions::actionPID(const AXWindowInfo& card) const
{
    const std::optional<workspace::RunningApplication> app = actionApp(card);
    return app ? app->processIdentifier() : 0;
}

std::optional<ax::Element> WindowActions::resolveWindowElement(int32_t pid, uint32_t wid)
{
    const uint64_t generation = SkyLight::repairGeneration(pid);
    dispatch::Queue inventory;
    {
        auto guard = SkyLight::state().guard();
        inventory = SkyLight::inventoryQueue(pid);
    }
    return inventory.syncResult([&] { return SkyLight::resolveElement(pid, wid, generation); });
}

} // namespace velmor
