#pragma once
// What the switcher panel and the click-catching overlays hand their switcher: the panel's keys and
// modifier changes, and the mouse input that belongs to the radial split popup while it is open or
// dismisses the session otherwise. The views decide nothing beyond that routing; the switcher does
// the work. Main thread.

#include "platform/Geometry.h"
#include "platform/events/AppEvent.h"
#include "platform/events/ModifierFlags.h"

#include <functional>

namespace velmor {

class SwitcherInputTarget {
public:
    // A key-down while the panel is key; true when the session took it.
    virtual bool handlePanelKeyDown(const events::AppEvent& event) = 0;
    // A modifier change the panel saw: the trigger-release test the session's monitors share.
    virtual void handlePanelFlagsChanged(events::ModifierFlags flags) = 0;
    virtual void dismissSwitcher() = 0;

    // The radial popup counts as open exactly while its panel exists.
    virtual bool isRadialPopupOpen() const = 0;
    // Points are the pointer's, in screen coordinates.
    virtual bool beginRadialCenterDrag(platform::ScreenPoint at) = 0;
    virtual void dragRadialCenter(platform::ScreenPoint to) = 0;
    virtual bool endRadialCenterDrag() = 0;
    virtual void toggleRadialScaleMode(bool rightButton, platform::ScreenPoint at) = 0;

protected:
    ~SwitcherInputTarget() = default;
};

// How a view reaches its switcher: null once the switcher is gone, and then the event is dropped.
using SwitcherInputLink = std::function<SwitcherInputTarget*()>;

} // namespace velmor
