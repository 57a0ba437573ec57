#pragma once
// The colours the tutorial's views paint with, by role, in the appearance they draw in (the bubble
// forces the light one). Pure, any thread.

#include "platform/screens/Appearance.h"

#include <QColor>

namespace velmor::HintPalette {

QColor primary(screens::Appearance appearance);   // text and strokes of the primary style
QColor secondary(screens::Appearance appearance); // captions
QColor tertiary(screens::Appearance appearance);  // the "+" between keys
QColor controlBackground(screens::Appearance appearance);
QColor green(screens::Appearance appearance);     // the completion card

// The colour a fraction `t` (0…1, clamped) of the way from `from` to `to`, alpha included.
QColor mix(const QColor& from, const QColor& to, double t);

} // namespace velmor::HintPalette
