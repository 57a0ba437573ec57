#pragma once
#include "inventory/AppWindowChange.h"
#include "inventory/SkyLight.h"
#include "model/AXWindowInfo.h"
#include "platform/events/KeyCodes.h"
#include "platform/events/ModifierFlags.h"
#include "platform/workspace/RunningApplication.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace velmor {

// What the all-apps part asks of the rest of the switcher: the session opened or given new cards, and the close pipeline told of a window's end. Given to
// the part when it is made; the switcher implements it and outlives the part. Main thread.
class AllAppsHost {
public:
    virtual ~AllAppsHost() = default;

    // --- The session ---
    virtual void openGlobalSession(const std::vector<AXWindowInfo>& cards, events::KeyCode keyCode,
                                   events::ModifierFlags modifiers) = 0;
    // The cards replace the open panel's (an empty list closes it); the session's refreshed line
    // names the cause.
    virtual void applyRefreshedCards(const std::vector<AXWindowInfo>& cards, const QString& cause) = 0;
    // The session no longer holds the window minimized itself.
    virtual void forgetManualMinimize(uint32_t wid) = 0;
    // Asks the screen-capture content ahead when captures go through it and may.
    virtual void prefetchShareableContentForPress() = 0;

    // --- The close pipeline ---
    virtual void handlePendingCloseWindowDestroyed(uint32_t wid, AppWindowChange::Kind kind) = 0;
    // While close ghosts are shown a fresh inventory belongs to the close batch: true when it took it.
    virtual bool takeInventoryIntoCloseBatch(const std::vector<AXWindowInfo>& cards) = 0;
};

} // namespace velmor
