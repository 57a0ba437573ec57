#pragma once
// The mouse input the radial split popup takes from the switcher panel and the overlays while it is
// open: a press starts a drag of its centre, a drag moves it, a release ends the drag or else steps
// the ring's scale mode, a right press steps the scale mode the other way. Every point is where the
// pointer is now in screen coordinates, never the event's place in its window. Each returns false,
// having done nothing, while the popup is closed. Main thread.

#include "switcher-views/SwitcherInputTarget.h"

namespace velmor {

bool routeRadialLeftDown(SwitcherInputTarget& switcher);
bool routeRadialLeftDragged(SwitcherInputTarget& switcher);
bool routeRadialLeftUp(SwitcherInputTarget& switcher);
bool routeRadialRightDown(SwitcherInputTarget& switcher);

} // namespace velmor
