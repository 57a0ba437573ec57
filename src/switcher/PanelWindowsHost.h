#pragma once
// What the panel windows ask of the switcher: the open session's cards, selection and card frames,
// the panel's view value, the input target its windows hand their events to, the split popup that
// moves with the panel, and the end of the fade-in. Main thread.

#include "model/AXWindowInfo.h"
#include "platform/Geometry.h"
#include "switcher-views/WindowSwitcherView.h"

#include <QRectF>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace velmor {

class SwitcherInputTarget;

class PanelWindowsHost {
public:
    virtual ~PanelWindowsHost() = default;

    // --- The open session ---
    // The cards in display order, the highlighted index (may be out of range) and the thumbnail
    // height the panel is sized for.
    virtual const std::vector<AXWindowInfo>& cards() const = 0;
    virtual int selectedIndex() const = 0;
    virtual double thumbHeight() const = 0;
    // A card's frame in the panel's content (origin top left) as the grid last reported it.
    virtual std::optional<QRectF> cardGlobalFrame(int index) const = 0;
    // The windows whose card a close is taking off (closing or revealed): no floating title over them.
    virtual std::set<uint32_t> busyCloseWindowIDs() const = 0;

    // --- The panel ---
    // The panel's view value of now, reporting its card frames.
    virtual WindowSwitcherView makeSwitcherView() = 0;
    // What the panel and the overlays hand their input to; none once the switcher is gone.
    virtual std::function<SwitcherInputTarget*()> inputTarget() = 0;
    // The split popup follows a new panel frame (gliding inside an animation group).
    virtual void moveSplitPopup(const platform::ScreenRect& panelFrame) = 0;
    // The fade-in ended with a panel still open.
    virtual void presentAnimationEnded() = 0;
};

} // namespace velmor
