#pragma once
// Event types of taps and monitors; a mask is 1 << type.

#include <cstdint>

namespace velmor::events {

using EventType = uint32_t;
using EventMask = uint64_t;

inline constexpr EventType kEventLeftMouseDown = 1;
inline constexpr EventType kEventLeftMouseUp = 2;
inline constexpr EventType kEventRightMouseDown = 3;
inline constexpr EventType kEventRightMouseUp = 4;
inline constexpr EventType kEventMouseMoved = 5;
inline constexpr EventType kEventLeftMouseDragged = 6;
inline constexpr EventType kEventRightMouseDragged = 7;
inline constexpr EventType kEventKeyDown = 10;
inline constexpr EventType kEventKeyUp = 11;
inline constexpr EventType kEventFlagsChanged = 12;
inline constexpr EventType kEventSystemDefined = 14;
inline constexpr EventType kEventScrollWheel = 22;
inline constexpr EventType kEventOtherMouseDown = 25;
inline constexpr EventType kEventOtherMouseUp = 26;
inline constexpr EventType kEventOtherMouseDragged = 27;
// Notices a tap callback receives when the system disabled the tap.
inline constexpr EventType kEventTapDisabledByTimeout = 0xFFFFFFFE;
inline constexpr EventType kEventTapDisabledByUserInput = 0xFFFFFFFF;

constexpr EventMask eventMask(EventType type) { return EventMask(1) << type; }

// Tap event integer fields.
inline constexpr int kKeyboardEventAutorepeatField = 8;
inline constexpr int kKeyboardEventKeycodeField = 9;

// System-defined events: subtype of the auxiliary (media) keys, and the key types in data1.
inline constexpr int16_t kSystemDefinedAuxControlButtons = 8;
inline constexpr int kMediaKeyBrightnessUp = 2, kMediaKeyBrightnessDown = 3, kMediaKeyPlay = 16,
                     kMediaKeyFastForward = 19, kMediaKeyRewind = 20, kMediaKeyIlluminationUp = 21,
                     kMediaKeyIlluminationDown = 22;

} // namespace velmor::events
