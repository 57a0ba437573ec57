/*
 * Hands the mouse input of the open radial popup to the switcher. Each route checks that the popup
 * is open, traces the call it is about to make, makes it and reports the event as taken.
 */
#include "switcher-views/SwitcherRadialRouting.h"

#include "platform/events/Events.h"
#include "switcher-views/SwitcherGridEvent.h"

namespace velmor {

namespace {

void traceRadial(const char* call)
{
    traceGrid([&] {
        return SwitcherGridEvent{QStringLiteral("radial"), {{QStringLiteral("call"), QString::fromLatin1(call)}}};
    });
}

} // namespace

bool routeRadialLeftDown(SwitcherInputTarget& switcher)
{
    if (!switcher.isRadialPopupOpen()) return false;
    traceRadial("beginRadialCenterDrag");
    (void)switcher.beginRadialCenterDrag(events::mouseLocation());
    // The press is taken whatever beginRadialCenterDrag answered, so it does not reach what lies
    // below the popup.
    return true;
}

bool routeRadialLeftDragged(SwitcherInputTarget& switcher)
{
    if (!switcher.isRadialPopupOpen()) return false;
    traceRadial("dragRadialCenter");
    switcher.dragRadialCenter(events::mouseLocation());
    return true;
}

bool routeRadialLeftUp(SwitcherInputTarget& switcher)
{
    if (!switcher.isRadialPopupOpen()) return false;
    traceRadial("endRadialCenterDrag");
    // False means that no drag was ended: the release counts as a click and steps the scale mode.
    if (switcher.endRadialCenterDrag()) return true;
    traceRadial("toggleRadialScaleMode");
    switcher.toggleRadialScaleMode(false, events::mouseLocation());
    return true;
}

bool routeRadialRightDown(SwitcherInputTarget& switcher)
{
    if (!switcher.isRadialPopupOpen()) return false;
    traceRadial("toggleRadialScaleMode");
    switcher.toggleRadialScaleMode(true, events::mouseLocation());
    return true;
}

} // namespace velmor
