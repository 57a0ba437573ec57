#pragma once
// Global hot keys as the Carbon event manager gives them: a registration per key combination with a
// signature and id of the caller's choosing, and one handler that receives pressed (5) and released
// (6) events. Modifiers here are the Carbon mask (ModifierFlags.h).

#include <cstdint>
#include <functional>
#include <utility>

namespace velmor::events {

using OSStatus = int32_t;
inline constexpr OSStatus noErr = 0;
// The handler declines an event that is not its own, so it travels on.
inline constexpr OSStatus eventNotHandledErr = -9874;
// The event carries no such parameter.
inline constexpr OSStatus eventParameterNotFoundErr = -9870;
// The combination is held already (by another process).
inline constexpr OSStatus eventHotKeyExistsErr = -9878;

inline constexpr uint32_t kEventHotKeyPressed = 5;
inline constexpr uint32_t kEventHotKeyReleased = 6;

struct HotKeyID {
    uint32_t signature = 0; // a four-character code
    uint32_t id = 0;
    bool operator==(const HotKeyID&) const = default;
};

// The system's reference to one registration; 0 = none.
struct HotKeyRef {
    uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    bool operator==(const HotKeyRef&) const = default;
};

struct HotKeyRegistration {
    OSStatus status = noErr;
    HotKeyRef ref; // set when status is noErr
};

// One hot-key event as the handler receives it.
class HotKeyEvent {
public:
    HotKeyEvent(uint32_t kind, HotKeyID id, OSStatus parameterStatus = noErr)
        : eventKind(kind), hotKey(id), parameterStatus(parameterStatus)
    {
    }

    uint32_t kind() const { return eventKind; }
    // Reading the event's hot-key id parameter: its status, and the id when that is noErr.
    std::pair<OSStatus, HotKeyID> hotKeyID() const
    {
        return {parameterStatus, parameterStatus == noErr ? hotKey : HotKeyID{}};
    }

private:
    uint32_t eventKind;
    HotKeyID hotKey;
    OSStatus parameterStatus;
};

// Called on main for every hot-key event; noErr when handled, eventNotHandledErr to let it travel.
using HotKeyHandler = std::function<OSStatus(const HotKeyEvent&)>;

} // namespace velmor::events
