#pragma once

namespace velmor::system {

// What a desktop may or may not offer, asked by name where a feature depends on it, so that the
// callers never ask which desktop runs.
enum class Capability {
    systemDock, // a system Dock with a list of apps to follow (its preference file, its live order)
};

} // namespace velmor::system
