#pragma once
#include <cstdint>

namespace velmor::workspace {

// How an application takes part in the desktop: regular apps have a Dock icon and menu bar,
// accessory apps only windows, prohibited apps nothing (never a card owner).
enum class ActivationPolicy : int32_t { regular = 0, accessory = 1, prohibited = 2 };

// Options of RunningApplication::activate.
inline constexpr uint32_t kActivateAllWindows = 1 << 0;
inline constexpr uint32_t kActivateIgnoringOtherApps = 1 << 1;

} // namespace velmor::workspace
