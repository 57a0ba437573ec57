#pragma once
#include "platform/Geometry.h"
#include "platform/screens/Screen.h"
#include "switcher-views/SwitcherCloseDirection.h"
#include "switcher-views/SwitcherCloseEffectKind.h"

#include <QImage>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmor {

class SwitcherCloseEffectToken;

// Plays a closed window's card out of the grid: a panel over the card shows the card's snapshot at
// once; one fifteenth of a second later (counted in display refreshes) the card's own view may hide
// and the shatter or wipe drawn by the renderer starts, or, when the renderer cannot be had or its
// first frame cannot be shown, a wipe of ordinary layers. The panel goes one effect duration after
// the start. Every effect is a token the caller keeps and may cancel. Main thread.
class SwitcherCloseEffect {
public:
    // The panel's margins around the card, in points.
    struct Margins {
        double left = 0;
        double right = 0;
        double above = 0;
        double below = 0;
        bool operator==(const Margins&) const = default;
    };

    // How fast the effect plays ("switcher.closeAnimationSpeed", read at every play).
    struct Speed {
        int index = 1;
        double baseDuration = 0.5; // the renderer and the layer wipe play 1.5 times as long
        double effectDuration() const { return baseDuration * 1.5; }
    };

    // Shows `snapshot` (the card with a transparent 30-point margin on every side, at the backing
    // scale of the card's screen) over `rect` (the card, server coordinates) and plays the effect.
    // None, and neither action is ever called, for kind none, an empty rectangle or no screen.
    // onStarted comes once the snapshot stands over the card (hide the card then); onFinished after
    // the panel closed at the end, never after a cancel.
    static std::shared_ptr<SwitcherCloseEffectToken> play(const QImage& snapshot, SwitcherCloseEffectKind kind,
                                                          SwitcherCloseDirection direction,
                                                          std::function<void()> onStarted,
                                                          std::function<void()> onFinished,
                                                          const platform::ServerRect& rect);
    // Ends the effect at once without onFinished; none, or a second cancel, does nothing.
    static void cancel(const std::shared_ptr<SwitcherCloseEffectToken>& token);

    // The effects in progress, in the order they were played.
    static const std::vector<std::shared_ptr<SwitcherCloseEffectToken>>& runningTokens();

    static Speed speedFromSettings();
    static Margins margins(SwitcherCloseEffectKind kind, SwitcherCloseDirection direction);
    // The screen whose frame holds the card's centre (bounds included), else the main screen.
    static std::optional<screens::Screen> screenContaining(const platform::ServerRect& rect);
    // The panel's frame for a card, in screen coordinates.
    static platform::ScreenRect panelFrame(const platform::ServerRect& rect, const Margins& margins,
                                           const screens::Screen& cardScreen);

    static constexpr double kSnapshotMargin = 30;
    static constexpr double kStartDelay = 1.0 / 15;
    static constexpr double kLayerWipeBand = 0.22; // of the card's width
};

} // namespace velmor
