#pragma once
// Where the classic split popup sits for a switcher panel frame, pure (screen coordinates, y up):
// 246 points wide, as tall as a card (its thumbnail and title rows), above, below or over the
// highlighted card as "switcher.splitLayoutPosition" says, kept inside the screen's visible frame.
// Any thread.

#include "platform/Geometry.h"

#include <QString>

#include <optional>

namespace velmor {

class SplitLayoutPopupPlacement {
public:
    SplitLayoutPopupPlacement() = delete;

    static constexpr double kWidth = 246;
    static constexpr double kGap = 8; // between the panel and a popup above or below it

    // thumb + 38 with floating titles, else thumb + 62.
    static double height(double thumbHeight, bool floatingTitles);
    // position: "top", "bottom", anything else centres it (on the highlighted card when its
    // rectangle is known, else on the panel). Without a visible frame the place is not clamped.
    static platform::ScreenRect frame(const platform::ScreenRect& panelFrame, double thumbHeight, bool floatingTitles,
                                      const QString& position, const std::optional<platform::ScreenRect>& visibleFrame,
                                      const std::optional<platform::ScreenRect>& selectedThumb);
};

} // namespace velmor
