#pragma once
// The system's colours named by their role, as each appearance draws them: text in its two
// emphases, separator lines, the background of controls, the system's orange (warnings in place)
// and its red (destructive commands). Pure values; any thread.

#include "platform/screens/Appearance.h"

#include <QColor>

namespace velmor::screens {

enum class SemanticColor { label, secondaryLabel, separator, controlBackground, orange, red };

inline QColor semanticColor(SemanticColor color, Appearance appearance)
{
    const bool dark = appearance == Appearance::dark;
    switch (color) {
    case SemanticColor::label: return dark ? QColor::fromRgbF(1, 1, 1, 0.85f) : QColor::fromRgbF(0, 0, 0, 0.85f);
    case SemanticColor::secondaryLabel: return dark ? QColor::fromRgbF(1, 1, 1, 0.55f) : QColor::fromRgbF(0, 0, 0, 0.5f);
    case SemanticColor::separator: return dark ? QColor::fromRgbF(1, 1, 1, 0.1f) : QColor::fromRgbF(0, 0, 0, 0.1f);
    case SemanticColor::controlBackground: return dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(Qt::white);
    case SemanticColor::orange: return dark ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xFF, 0x95, 0x00);
    case SemanticColor::red: return dark ? QColor(0xFF, 0x45, 0x3A) : QColor(0xFF, 0x3B, 0x30);
    }
    return {};
}

} // namespace velmor::screens
