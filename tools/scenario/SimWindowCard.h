#pragma once
// The card the switcher would build now for a simulated window, shared by the commands that hand
// cards to the capture code and the thumbnail cache.

#include "model/AXWindowInfo.h"
#include "platform/sim/WorldTypes.h"

namespace velmor::scenario {

class ScenarioContext;

// Title, states and owner from the world; the window server's description as the capture reads it.
AXWindowInfo simWindowCard(ScenarioContext& ctx, const sim::Window& window);

} // namespace velmor::scenario
