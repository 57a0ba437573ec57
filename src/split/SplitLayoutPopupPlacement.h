#pragma once
#include "platform/Geometry.h"

namespace velmor {

// Where the classic split popup sits for a switcher panel frame (screen coordinates).
//
// FIXME: the least form keeps the popup's size and centres it on the panel; the placement by
// "switcher.splitLayoutPosition" inside the visible frame under the panel comes with the split layouts.
class SplitLayoutPopupPlacement {
public:
    SplitLayoutPopupPlacement() = delete;

    static platform::ScreenRect splitLayoutPopupFrame(platform::Size popupSize, const platform::ScreenRect& panelFrame)
    {
        return {panelFrame.midX() - popupSize.width / 2, panelFrame.midY() - popupSize.height / 2, popupSize.width,
                popupSize.height};
    }
};

} // namespace velmor
