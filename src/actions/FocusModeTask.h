#pragma once
#include "actions/FocusModeTaskToken.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace velmor {

// One run of focus mode after a confirmed card: what it clears around and the generation it
// started with. Any thread.
struct FocusModeTask {
    bool onOtherSpace = false; // the confirm switches Spaces: wait until the target's Space shows
    uint32_t targetWindowID = 0;
    int32_t targetPID = 0;
    QString action; // exactly "hide" hides the other apps; anything else minimizes their windows
    std::shared_ptr<FocusModeTaskToken> token;
    int generation = 0;

    bool hidesApps() const { return action == QLatin1String("hide"); }
    // No newer confirm or hot-key press has come since the task started.
    bool isCurrent() const { return token->isCurrent(generation); }
};

} // namespace velmor
