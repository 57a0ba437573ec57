#pragma once
// What the reflow asks of the rest of the switcher besides the open session (given to the reflow
// apart): the title metrics, the captures of new cards, whether closes still run, the panel it
// reflows (its frame, its grid, the resize and the glide, the content's reload), and the session's
// trace. Given to the reflow when it is made; the switcher implements it and outlives the reflow.
// Main thread.

#include "platform/Geometry.h"
#include "platform/Value.h"
#include "switcher-views/SwitcherGridMetrics.h"
#include "switcher/SwitcherSessionEvent.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>

namespace velmor {

class PanelReflowHost {
public:
    virtual ~PanelReflowHost() = default;

    // --- The session's title, captures and closes ---
    // The title settings of now take effect on the session's title size and thumbnail height.
    virtual void refreshTitleMetrics() = 0;
    // Cards whose window is not in `knownWindowIDs` get their picture captured.
    virtual void captureMissingThumbnails(const std::set<uint32_t>& knownWindowIDs) = 0;
    virtual void closeSwitcher() = 0;
    // Whether closes still hold the panel (queued closes of a batch, closes awaiting their window's end):
    // the page dots then wait for them.
    virtual bool hasClosesInFlight() const = 0;
    // The session's own trace of what happened; empty when no one listens.
    virtual const SwitcherSessionTrace& sessionTrace() const = 0;

    // --- The panel ---
    // The open panel's frame; none without a panel.
    virtual std::optional<platform::ScreenRect> panelFrame() const = 0;
    virtual SwitcherGridMetrics gridMetrics(int count, double thumbHeight, double availableWidth) const = 0;
    virtual platform::ScreenRect switcherPanelFrame(int count, double thumbHeight) const = 0;
    // Resizes the panel from its top-left corner to the frame of the current cards.
    virtual void applyPanelFrame(bool animated, std::optional<double> duration, std::function<void()> completion) = 0;
    // Glides the panel to the frame of the current cards, placed as the settings say.
    virtual void applyPanelFrameForShrink(std::optional<double> duration, std::function<void()> completion) = 0;
    virtual void reloadSwitcherContent(bool animated) = 0;
    // The panel's view set from the session as it is now, without an animation, and the selected
    // card's rectangle taken from it.
    virtual void applySettledView() = 0;
    virtual void updatePageDots() = 0;
};

} // namespace velmor
