#pragma once
#include "model/AXWindowInfo.h"
#include "platform/dispatch/Dispatch.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace velmor {

class SwitcherCloseEffectToken;

// A window close the switcher waits to see confirmed: it resolves once the window has died and the
// close effect has finished. Created by the close path, owned by the switcher's list of pending
// confirmations; the window monitor's verdict callbacks hold it weakly, so a confirmation dropped
// meanwhile is never touched again. It owns its card, its effect's token and its time-out, and
// releases them when it goes. Main thread.
struct CloseConfirmation {
    uint32_t windowID = 0;
    int32_t pid = 0;
    int sessionGeneration = 0; // the session in which the close was requested
    AXWindowInfo info;
    std::shared_ptr<SwitcherCloseEffectToken> effectToken;
    bool windowDied = false;
    bool effectFinished = false;
    bool resolved = false;
    dispatch::WorkItemPtr timeoutWorkItem;
    std::optional<double> timeoutDue; // uptime at which timeoutWorkItem runs
};

} // namespace velmor
