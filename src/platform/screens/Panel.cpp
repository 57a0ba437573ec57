/*
 * Keeps one window's wanted state in `current` and sends the whole of it to the installed
 * windowing backend after a change, so most setters are an edit followed by push(). Reads of frame
 * and alpha go through state(), which works out a running animation's value for the moment, while
 * `current` already holds the end value. The content widget carries the window number as a dynamic
 * property, so a view inside finds its window by walking up its parents.
 */
#include "platform/screens/Panel.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/screens/AnimationContext.h"
#include "platform/screens/Screens.h"
#include "platform/screens/Windowing.h"

#include <QVariant>

namespace velmor::screens {

Panel::Panel(const QString& role, WindowState initial) : current(std::move(initial))
{
    current.role = role;
    // A number left in the caller's initial state is dropped: the backend's answer names the
    // window in every later call.
    current.windowNumber = 0;
    current.windowNumber = windowing().addWindow(current);
}

namespace {

// Set on a panel's content view, so a view inside can tell which window it is in.
const char* const kWindowNumberProperty = "velmor.windowNumber";

} // namespace

Panel::~Panel()
{
    // An invalid QVariant removes the property, so contentViewOf() no longer takes this widget for
    // a window's content. The pointer is null if the widget was deleted first.
    if (content) content->setProperty(kWindowNumberProperty, QVariant());
    windowing().removeWindow(current.windowNumber);
}

void Panel::setContentView(QWidget* widget)
{
    if (content) content->setProperty(kWindowNumberProperty, QVariant());
    content = widget;
    // Tagged before the backend gets it, since the Qt backend may show the widget within
    // setWindowContent().
    if (widget) widget->setProperty(kWindowNumberProperty, QVariant::fromValue(current.windowNumber));
    windowing().setWindowContent(current.windowNumber, widget);
}

QWidget* Panel::contentViewOf(QWidget& view)
{
    for (QWidget* w = &view; w; w = w->parentWidget())
        if (w->property(kWindowNumberProperty).isValid()) return w;
    return nullptr;
}

std::optional<uint32_t> Panel::windowNumberOf(const QWidget& view)
{
    QWidget* content = contentViewOf(const_cast<QWidget&>(view));
    if (!content) return std::nullopt;
    return content->property(kWindowNumberProperty).value<uint32_t>();
}

WindowState Panel::state() const { return current.presentedAt(dispatch::uptime()); }

void Panel::setEventReceiver(EventReceiver* receiver) { windowing().setEventReceiver(current.windowNumber, receiver); }

std::optional<Screen> Panel::screen() const
{
    std::optional<Screen> best;
    double bestArea = 0;
    // With 300 by 400 of the window on one screen and 100 by 400 on the next, 120000 beats 40000.
    // On equal areas the earlier screen stays.
    for (const Screen& s : screens()) {
        const platform::ScreenRect overlap = s.frame.intersected(frame());
        const double area = overlap.width * overlap.height;
        if (area > bestArea) {
            bestArea = area;
            best = s;
        }
    }
    return best ? best : mainScreen();
}

void Panel::push() { windowing().updateWindow(current); }

void Panel::setStyleMask(uint64_t mask) { current.styleMask = mask; push(); }
void Panel::setLevel(int level) { current.level = level; push(); }
void Panel::setCollectionBehavior(uint64_t behavior) { current.collectionBehavior = behavior; push(); }
void Panel::setAlphaValue(double alpha)
{
    current.alphaValue = alpha;
    current.alphaAnimation.reset();
    push();
}
void Panel::setOpaque(bool opaque) { current.isOpaque = opaque; push(); }
void Panel::setHasShadow(bool shadow) { current.hasShadow = shadow; push(); }
void Panel::setIgnoresMouseEvents(bool ignores) { current.ignoresMouseEvents = ignores; push(); }
void Panel::setMovable(bool movable) { current.isMovable = movable; push(); }
void Panel::setHidesOnDeactivate(bool hides) { current.hidesOnDeactivate = hides; push(); }
void Panel::setCanBecomeKey(bool can) { current.canBecomeKey = can; push(); }
void Panel::setCanBecomeMain(bool can) { current.canBecomeMain = can; push(); }

void Panel::setFrame(const platform::ScreenRect& frame, bool, bool)
{
    current.frame = frame;
    current.frameAnimation.reset();
    push();
}

void Panel::Animator::setAlphaValue(double alpha)
{
    const AnimationContext& group = AnimationContext::current();
    if (!(group.duration > 0)) return panel.setAlphaValue(alpha);
    // alphaValue() must be read before the end value is stored: a fade caught at 0.4 on its way to
    // 0 then turns back from 0.4, without a jump.
    panel.current.alphaAnimation = AlphaAnimation{panel.alphaValue(), alpha, group.begins(), group.duration, group.timingFunction};
    panel.current.alphaValue = alpha;
    panel.push();
}

void Panel::Animator::setFrame(const platform::ScreenRect& frame, bool display)
{
    const AnimationContext& group = AnimationContext::current();
    if (!(group.duration > 0)) return panel.setFrame(frame, display);
    panel.current.frameAnimation = FrameAnimation{panel.frame(), frame, group.begins(), group.duration, group.timingFunction};
    panel.current.frame = frame;
    panel.push();
}

void Panel::center()
{
    const std::optional<Screen> s = screen();
    if (!s) return;
    current.frameAnimation.reset();
    const platform::ScreenRect area = s->visibleFrame;
    // Half the spare room goes on each side: a window 400 wide in an area 1400 wide from x 100
    // lands at 100 + 500 = 600.
    current.frame.x = area.x + (area.width - current.frame.width) / 2;
    current.frame.y = area.y + (area.height - current.frame.height) / 2;
    push();
}

void Panel::orderFrontRegardless()
{
    current.isVisible = true;
    current.orderStamp = windowing().nextOrderStamp();
    push();
}

void Panel::makeKeyAndOrderFront()
{
    current.isVisible = true;
    current.orderStamp = windowing().nextOrderStamp();
    makeKey();
}

void Panel::makeKey()
{
    // Pushed all the same: makeKeyAndOrderFront() has set visibility and order by now and leaves
    // sending them to this method.
    if (!current.canBecomeKey) {
        push();
        return;
    }
    // Only one window of ours is key at a time.
    for (WindowState other : windowing().windows()) {
        if (other.windowNumber == current.windowNumber || !other.isKey) continue;
        other.isKey = false;
        other.isMain = false;
        windowing().updateWindow(other);
    }
    current.isKey = true;
    current.isMain = current.canBecomeMain;
    push();
}

void Panel::resignKey()
{
    current.isKey = false;
    current.isMain = false;
    push();
}

void Panel::orderOut()
{
    // Key status goes in the same update, on which the Qt backend releases a keyboard it held for
    // this panel.
    current.isVisible = false;
    current.isKey = false;
    current.isMain = false;
    push();
}

void Panel::miniaturize()
{
    current.isMiniaturized = true;
    current.isVisible = false;
    current.isKey = false;
    push();
}

void Panel::deminiaturize()
{
    current.isMiniaturized = false;
    current.isVisible = true;
    // The new stamp puts it in front within its level. Key status, dropped by miniaturize(), is
    // not given back here.
    current.orderStamp = windowing().nextOrderStamp();
    push();
}

} // namespace velmor::screens
