#pragma once
// An event as an event tap sees it: the low-level record with integer fields, flags and a location
// in server coordinates.

#include "platform/Geometry.h"
#include "platform/events/AppEvent.h"
#include "platform/events/EventTypes.h"
#include "platform/events/KeyCodes.h"
#include "platform/events/ModifierFlags.h"

#include <cstdint>
#include <optional>

namespace velmor::events {

struct TapEvent {
    EventType type = 0;
    KeyCode keyCode = 0;
    bool autorepeat = false;
    ModifierFlags flags = 0;
    platform::ServerPoint location;
    int16_t subtype = 0; // system-defined events
    int64_t data1 = 0;
    // Scroll-wheel events: the delta in points (precise devices) or lines, and the momentum phase.
    double scrollDeltaY = 0;
    double scrollDeltaX = 0;
    bool preciseScroll = false;
    int momentumPhase = 0;
    bool operator==(const TapEvent&) const = default;

    // kKeyboardEventKeycodeField (9), kKeyboardEventAutorepeatField (8); other fields read 0.
    int64_t integerField(int field) const
    {
        if (field == kKeyboardEventKeycodeField) return keyCode;
        if (field == kKeyboardEventAutorepeatField) return autorepeat ? 1 : 0;
        return 0;
    }
    EventType eventType() const { return type; }

    // The application-level form. Key, flags, mouse and system-defined events convert; a tap-disabled
    // notice does not.
    std::optional<AppEvent> asAppEvent() const
    {
        if (type == kEventTapDisabledByTimeout || type == kEventTapDisabledByUserInput) return std::nullopt;
        AppEvent e;
        e.type = type;
        e.keyCode = keyCode;
        e.modifierFlags = flags;
        e.isARepeat = autorepeat;
        e.subtype = subtype;
        e.data1 = data1;
        e.hasPreciseScrollingDeltas = preciseScroll;
        e.scrollingDeltaY = scrollDeltaY;
        // Lines: a precise device's points count ten to a line.
        e.deltaY = preciseScroll ? scrollDeltaY / 10 : scrollDeltaY;
        e.scrollingDeltaX = scrollDeltaX;
        e.deltaX = preciseScroll ? scrollDeltaX / 10 : scrollDeltaX;
        e.momentumPhase = momentumPhase;
        return e;
    }
};

} // namespace velmor::events
