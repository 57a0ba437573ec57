#pragma once
#include "platform/workspace/ActivationPolicy.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace velmor::workspace {

// What the workspace knows about one application at the moment of asking.
struct ApplicationInfo {
    int32_t pid = 0;
    std::optional<QString> bundleIdentifier;
    std::optional<QString> localizedName;
    std::optional<QString> bundlePath; // the .app folder
    ActivationPolicy activationPolicy = ActivationPolicy::regular;
    bool isHidden = false;
    bool isTerminated = false;
    bool isActive = false;
    bool isFinishedLaunching = true;
    bool operator==(const ApplicationInfo&) const = default;
};

} // namespace velmor::workspace
