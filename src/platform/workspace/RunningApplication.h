#pragma once
#include "platform/workspace/ApplicationInfo.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>

namespace velmor::workspace {

// A handle to one launch of an application. Its properties are live: each read asks the
// workspace again, so they change as the app is hidden, activated or terminated (callers that need
// a stable view copy them). Two handles are equal when they name the same launch. A handle to a
// terminated app keeps answering, with isTerminated() true.
class RunningApplication {
public:
    RunningApplication() = default;
    // Backends make handles: the pid and a token that tells this launch from a later one.
    RunningApplication(int32_t pid, uint64_t launchToken) : pid(pid), token(launchToken) {}

    int32_t processIdentifier() const { return pid; }
    uint64_t launchToken() const { return token; }

    std::optional<QString> bundleIdentifier() const;
    std::optional<QString> localizedName() const;
    std::optional<QString> bundlePath() const;
    ActivationPolicy activationPolicy() const;
    bool isHidden() const;
    bool isTerminated() const;
    bool isActive() const;
    bool isFinishedLaunching() const;
    // The app's icon; none when the workspace knows none.
    std::optional<QImage> icon() const;
    // Everything above in one read.
    std::optional<ApplicationInfo> info() const;

    // Requests; true = accepted, which is not the same as done (callers re-check).
    bool activate(uint32_t options = 0) const;
    bool hide() const;
    bool unhide() const;

    bool operator==(const RunningApplication&) const = default;

private:
    int32_t pid = 0;
    uint64_t token = 0;
};

} // namespace velmor::workspace
