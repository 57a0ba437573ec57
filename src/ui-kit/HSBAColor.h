#pragma once
// A colour as the picker's drag controls describe it: hue, saturation and brightness, each 0…1, in
// sRGB, without opacity (the controls always produce opaque colours). Pure value; any thread.

#include "ui-kit/Color.h"

namespace velmor {

struct HSBAColor {
    double hue = 0;
    double saturation = 0;
    double brightness = 0;

    HSBAColor() = default;
    HSBAColor(double hue, double saturation, double brightness) : hue(hue), saturation(saturation), brightness(brightness) {}
    // The colour's sRGB reading, each component clamped to 0…1; a colour without an sRGB form reads
    // as hue 0, saturation 1, brightness 1. A colour without saturation reads as hue 0 (red).
    explicit HSBAColor(const Color& color);

    // The opaque colour of these components.
    Color color() const;

    bool operator==(const HSBAColor&) const = default;
};

// Limits a value to 0…1.
double clampUnit(double value);

} // namespace velmor
