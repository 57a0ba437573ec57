#pragma once
// The window features that drafts capture and rules compare, read from a card's window-server
// information: the bounds' width and height rounded to whole points, and the window layer.

#include "platform/Value.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace velmor {

struct AXWindowInfo;

struct WindowExclusionFeatures {
    // The card's "kCGWindowBounds" when it is a non-empty dictionary whose every value is a number.
    static std::optional<platform::ValueDict> bounds(const AXWindowInfo& window);
    // The bounds' "Width" or "Height" rounded to the nearest integer, halves away from zero; none
    // when missing, or when it cannot be a size in points (not finite, beyond 64 bits).
    static std::optional<int64_t> roundedDimension(const platform::ValueDict& bounds, const QString& key);
    // The card's "kCGWindowLayer" when it is an integer.
    static std::optional<int64_t> layer(const AXWindowInfo& window);
};

} // namespace velmor
