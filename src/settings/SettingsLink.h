#pragma once
// What the settings need of the subsystems above them: the tutorial's replay. The shell hands it
// in once per process (`linkSubsystems`); the settings never include the tutorial. Main thread.

#include <functional>

namespace velmor {

struct SettingsLink {
    // Shows the first-launch tutorial again while the application delegate exists; nothing
    // otherwise.
    std::function<void()> replayFirstLaunchGuide;
};

void installSettingsLink(SettingsLink link);
// The installed link; before installation every member is empty and callers skip the call.
const SettingsLink& settingsLink();

} // namespace velmor
