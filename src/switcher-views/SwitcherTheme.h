#pragma once
#include "platform/screens/Appearance.h"
#include "platform/screens/VisualEffectMaterial.h"

#include <QColor>

namespace velmor {

// The switcher panels' fixed colours, one preset per colour scheme: the card plate and its outline,
// the title, the placeholder, and the selection highlight's three colours (the user's title and
// selection colours replace them where set). Every switcher view picks the preset the same way.
struct SwitcherTheme {
    screens::VisualEffectMaterial material = screens::VisualEffectMaterial::hudWindow;
    QColor card;
    QColor cardBorder; // also the rim of the inactive page dots
    QColor text;
    QColor secondaryText; // the placeholder of a card without a picture
    QColor selectedFill;
    QColor selectedStroke; // also the current page dot
    QColor selectionGlow;

    // Built once, on first use, and shared.
    static const SwitcherTheme& dark();
    static const SwitcherTheme& light();
    // The dark preset for the dark scheme, the light one for any other.
    static const SwitcherTheme& forScheme(screens::Appearance colorScheme);

    bool operator==(const SwitcherTheme&) const = default;
};

} // namespace velmor
