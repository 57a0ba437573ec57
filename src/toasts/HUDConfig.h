#pragma once
#include "toasts/ClipboardVerticalPosition.h"
#include "toasts/HUDMessageTheme.h"
#include "toasts/HUDStyle.h"

#include <QString>

#include <optional>

namespace velmor {

// One toast as its caller asks for it. Toasts sharing an `id` stack, and `skipWhileVisible` drops a
// toast while another of its id is still listed (shown or fading out).
struct HUDConfig {
    QString id;
    QString message;
    std::optional<QString> systemImage; // symbol name; none or empty: no symbol
    HUDStyle style = HUDStyle::info;
    HUDMessageTheme theme = HUDMessageTheme::dark;
    double duration = 1.5;              // seconds from showing to the start of the fade-out
    bool skipWhileVisible = false;
    ClipboardVerticalPosition verticalPosition = ClipboardVerticalPosition::center;
    double offsetX = 0;                 // points, added to the origin (y grows upwards)
    double offsetY = 0;
    bool centerOnFullScreenFrame = false; // centre position only: the whole frame, not the visible one
    std::optional<int> level;           // window level; none: floating (3)

    bool hasSymbol() const { return systemImage && !systemImage->isEmpty(); }
    bool operator==(const HUDConfig&) const = default;
};

} // namespace velmor
