/*
 * Sorts mouse input on an overlay into radial popup input or the end of the session. Left and
 * right presses are offered to the radial routing first and dismiss only if it declines them.
 * Every handler asks for the switcher afresh and does nothing when there is none.
 */
#include "switcher-views/SwitcherOverlayView.h"

#include "services/AppLog.h"
#include "switcher-views/SwitcherGridEvent.h"
#include "switcher-views/SwitcherRadialRouting.h"

namespace velmor {

SwitcherOverlayView::SwitcherOverlayView(const QRect& frame, uint32_t displayID, QWidget* parent)
    : QWidget(parent), display(displayID)
{
    // Qt would otherwise give a top-level widget an opaque background.
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(frame);
}

// The display id goes into the event, so clicks on different screens can be told apart.
void SwitcherOverlayView::traceClick(const char* button) const
{
    traceGrid([&] {
        return SwitcherGridEvent{QStringLiteral("overlayClick"),
                                 {{QStringLiteral("button"), QString::fromLatin1(button)},
                                  {QStringLiteral("screen"), platform::Value(display)}}};
    });
}

void SwitcherOverlayView::mouseDown(const events::AppEvent&)
{
    SwitcherInputTarget* s = target();
    // The null test must come first, since the routing takes a reference.
    if (!s || routeRadialLeftDown(*s)) return;
    appLog(QStringLiteral("[AppWindowSwitcher] 点击遮罩区域，关闭切换器"));
    traceClick("left");
    s->dismissSwitcher();
}

void SwitcherOverlayView::mouseDragged(const events::AppEvent&)
{
    // The routing's result is not used: a drag or a release never dismisses, only a press does.
    if (SwitcherInputTarget* s = target()) routeRadialLeftDragged(*s);
}

void SwitcherOverlayView::mouseUp(const events::AppEvent&)
{
    if (SwitcherInputTarget* s = target()) routeRadialLeftUp(*s);
}

void SwitcherOverlayView::rightMouseDown(const events::AppEvent&)
{
    SwitcherInputTarget* s = target();
    if (!s || routeRadialRightDown(*s)) return;
    appLog(QStringLiteral("[AppWindowSwitcher] 右键点击遮罩区域，关闭切换器"));
    traceClick("right");
    // Whatever the log line's sinks did, the switcher may be gone by now.
    if (SwitcherInputTarget* again = target()) again->dismissSwitcher();
}

void SwitcherOverlayView::otherMouseDown(const events::AppEvent&)
{
    SwitcherInputTarget* s = target();
    if (!s) return;
    // No routing here, so these buttons dismiss whether or not the popup is open.
    traceClick("other");
    s->dismissSwitcher();
}

} // namespace velmor
