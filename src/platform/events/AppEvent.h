#pragma once
// An event as our application's monitors receive it (the fields callers read).

#include "platform/Geometry.h"
#include "platform/events/EventTypes.h"
#include "platform/events/KeyCodes.h"
#include "platform/events/ModifierFlags.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace velmor::events {

struct AppEvent {
    EventType type = 0;
    KeyCode keyCode = 0;
    ModifierFlags modifierFlags = 0; // raw: device-dependent bits may be set
    bool isARepeat = false;
    // What a key-down typed as the keyboard's layout makes it; empty where the source does not say
    // (the simulated keyboard, which types as a US layout) and for keys that type nothing.
    QString characters;
    // System-defined events: subtype 8 = auxiliary buttons; data1 = key type in bits 16–31, state
    // & 0xFF00 (0x0A00 down, 0x0B00 up), repeat in bit 0.
    int16_t subtype = 0;
    int64_t data1 = 0;
    // In the window's own coordinates (y up from its lower-left corner); for events outside our
    // windows, screen coordinates.
    platform::ScreenPoint locationInWindow;
    std::optional<uint32_t> windowNumber; // our window the event belongs to
    // Scrolling.
    bool hasPreciseScrollingDeltas = false;
    double scrollingDeltaY = 0;
    double deltaY = 0; // lines
    double scrollingDeltaX = 0; // a horizontal wheel or a sideways swipe; as the Y values
    double deltaX = 0;
    int momentumPhase = 0;
    bool operator==(const AppEvent&) const = default;
};

} // namespace velmor::events
