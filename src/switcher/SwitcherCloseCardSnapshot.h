#pragma once
#include "switcher-views/SwitcherCardContent.h"

#include <QImage>

#include <optional>

namespace velmor {

// The still picture of a card that a close effect plays over the panel: the card alone as the panel
// draws it (no selection frame, no scrolling title, no live-frame box, never a ghost), with a
// transparent margin of 30 points on every side, at `scale` pixels per point. Main thread.
struct SwitcherCloseCardSnapshot {
    // `card` is the panel's content of the card; the rest of the arguments override it. None when
    // the bitmap cannot be made.
    static std::optional<QImage> render(SwitcherCardContent card, const std::optional<QImage>& image, double cardWidth,
                                        double cardHeight, bool showsTitleRow, double scale);

    static constexpr double kThumbWidth = 224;
    static constexpr double kTitleHeight = 24;
    static constexpr double kTitleSideInsets = 20;
    static constexpr double kFloatTopInset = 16.5;
};

} // namespace velmor
