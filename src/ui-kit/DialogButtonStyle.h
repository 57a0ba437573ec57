#pragma once
// The style of a dialog's action buttons (the colour popover's foot): a filled accent button for
// the confirming action, a quiet outlined one for the others, both of one size, font and dimming.
// It replaces the toolkit's button chrome entirely; DialogButton is the button that wears it.

#include "ui-kit/DialogButtonBody.h"
#include "ui-kit/DialogButtonRole.h"

namespace velmor {

struct DialogButtonStyle {
    DialogButtonRole role = DialogButtonRole::primary;

    // What the button hands the style each time it draws.
    struct Configuration {
        QString label;
        bool isPressed = false;
    };

    DialogButtonBody makeBody(const Configuration& configuration, bool isEnabled) const
    {
        return DialogButtonBody{isEnabled, role, configuration.isPressed, configuration.label};
    }

    bool operator==(const DialogButtonStyle&) const = default;
};

} // namespace velmor
