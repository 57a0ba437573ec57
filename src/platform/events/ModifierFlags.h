#pragma once
// Modifier flags of key events (device-independent bits), and the Carbon mask only the hot-key
// service uses.

#include <cstdint>

namespace velmor::events {

using ModifierFlags = uint64_t;

inline constexpr ModifierFlags kDeviceIndependentFlagsMask = 0xFFFF0000;
inline constexpr ModifierFlags kCapsLockFlag = 0x10000;
inline constexpr ModifierFlags kShiftFlag = 0x20000;
inline constexpr ModifierFlags kControlFlag = 0x40000;
inline constexpr ModifierFlags kOptionFlag = 0x80000;
inline constexpr ModifierFlags kCommandFlag = 0x100000;
inline constexpr ModifierFlags kNumericPadFlag = 0x200000;
inline constexpr ModifierFlags kHelpFlag = 0x400000;
inline constexpr ModifierFlags kFunctionFlag = 0x800000;
// Shift, control, option, command.
inline constexpr ModifierFlags kFourModifiersMask = 0x1E0000;
// Control, option, command: what tells ⌘Tab from ⌥Tab or ⌃Tab whatever shift does.
inline constexpr ModifierFlags kCommandOptionControlMask = 0x1C0000;

// Carbon hot-key modifiers.
inline constexpr uint32_t kCarbonCmdKey = 0x100;
inline constexpr uint32_t kCarbonShiftKey = 0x200;
inline constexpr uint32_t kCarbonOptionKey = 0x800;
inline constexpr uint32_t kCarbonControlKey = 0x1000;

} // namespace velmor::events
