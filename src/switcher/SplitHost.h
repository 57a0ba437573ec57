#pragma once
#include "model/AXWindowInfo.h"
#include "platform/Geometry.h"
#include "platform/ax/Element.h"
#include "platform/screens/Appearance.h"
#include "platform/screens/Screen.h"
#include "platform/workspace/RunningApplication.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace velmor {

// What the split part asks of the rest of the switcher: the open panel it sits beside, the cards and
// the highlight, the session's end and the focus after it, and the split frame write that moves the
// window. Given to the part when it is made; the switcher implements it and outlives the part. Main
// thread.
class SplitHost {
public:
    virtual ~SplitHost() = default;

    // --- The open panel ---
    virtual bool hasPanel() const = 0;
    // The panel's frame and screen; none without a panel.
    virtual std::optional<platform::ScreenRect> panelFrame() const = 0;
    virtual std::optional<screens::Screen> panelScreen() const = 0;
    // The colour scheme the panel is drawn in, so a popup beside it matches.
    virtual screens::Appearance panelAppearance() const = 0;
    virtual double thumbHeight() const = 0;
    // The highlighted card's rectangle in server coordinates; empty while it has no size.
    virtual platform::ServerRect selectedThumbScreenRect() const = 0;

    // --- The cards ---
    // The highlighted card, the window's card (the first of its number); none when there is none.
    // Valid until the cards change.
    virtual const AXWindowInfo* highlightedCard() const = 0;
    virtual const AXWindowInfo* card(uint32_t wid) const = 0;
    // The window's card takes the element resolved for it.
    virtual void setCardElement(uint32_t wid, const ax::Element& element) = 0;
    // The session minimized the window itself.
    virtual bool isManuallyMinimized(uint32_t wid) const = 0;
    virtual bool isWindowOnOtherSpace(uint32_t wid, std::optional<int> desktopIndex) const = 0;

    // --- The session ---
    // A navigation still waiting for its page's pictures gives way to the split key.
    virtual void consumePendingNavigationCapture() = 0;
    // A popup owns the keys: holding the trigger key no longer steps the highlight.
    virtual void stopTriggerRepeat() = 0;
    virtual void showCrossSpaceBlockedHUD() = 0;
    // Ends the session as closeSwitcher does, the completion running once the panel left the screen.
    virtual void closeSwitcher(std::function<void()> completion) = 0;
    virtual void focusWindow(const AXWindowInfo& card, const workspace::RunningApplication& app) = 0;

    // --- The split frame write ---
    // Moves the window into target (Accessibility coordinates); true when it started or succeeded.
    virtual bool applySplitFrame(const ax::Element& element, uint32_t wid, int32_t pid,
                                 const platform::ServerRect& target) = 0;
    // An animation of the split frame write moves that window now.
    virtual bool isSplitFrameAnimating(uint32_t wid) const = 0;
};

} // namespace velmor
