/*
 * Receives the panel's events and turns a press and a release into a button click by hit-testing
 * the content widgets. mouseDown lays the content out, then remembers the button under the press
 * in `pressed`; mouseUp looks again and clicks only if it finds the same one. The receiver
 * registers itself with the window in the constructor and withdraws in the destructor.
 */
#include "tutorial/KeyablePanel.h"

#include "platform/events/EventTypes.h"
#include "platform/workspace/Workspace.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLayout>
#include <QWidget>

#include <cmath>

namespace velmor {

namespace {

screens::WindowState keyablePanelState(const platform::ScreenRect& contentRect)
{
    screens::WindowState s;
    s.frame = contentRect;
    s.canBecomeKey = true;
    s.canBecomeMain = false;
    return s;
}

} // namespace

KeyablePanel::KeyablePanel(const platform::ScreenRect& contentRect)
    : window(QStringLiteral("firstLaunchHint"), keyablePanelState(contentRect))
{
    window.setEventReceiver(this);
}

KeyablePanel::~KeyablePanel() { window.setEventReceiver(nullptr); }

void KeyablePanel::sendEvent(const events::AppEvent& event)
{
    const bool mouseDownEvent = event.type == events::kEventLeftMouseDown || event.type == events::kEventRightMouseDown;
    if (mouseDownEvent && !workspace::own::isActive()) workspace::own::activate(true);
    EventReceiver::sendEvent(event);
}

void KeyablePanel::layOutContent()
{
    QWidget* content = window.contentView();
    if (!content) return;
    QCoreApplication::sendPostedEvents();
    // Parents before children: each layout places its children, whose own layouts come next.
    QList<QWidget*> views{content};
    views += content->findChildren<QWidget*>();
    for (QWidget* view : views) {
        if (QLayout* layout = view->layout()) {
            // activate() does nothing on a layout that counts as up to date, so it is marked stale
            // first.
            layout->invalidate();
            layout->activate();
        }
    }
}

// With a window 200 high, a location at y 150 is 50 from the top, which is where childAt looks.
QAbstractButton* KeyablePanel::buttonAt(const events::AppEvent& event) const
{
    QWidget* content = window.contentView();
    if (!content) return nullptr;
    // The event's location is y up from the window's lower-left corner; the widgets count y down.
    const QPoint at(int(std::floor(event.locationInWindow.x)),
                    int(std::floor(window.frame().height - event.locationInWindow.y)));
    // childAt gives the innermost widget, so the walk goes up to find a button around it. A
    // disabled button ends the search.
    for (QWidget* w = content->childAt(at); w; w = w->parentWidget()) {
        if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->isEnabled() ? button : nullptr;
        if (w == content) break;
    }
    return nullptr;
}

void KeyablePanel::mouseDown(const events::AppEvent& event)
{
    layOutContent();
    pressed = buttonAt(event);
}

void KeyablePanel::mouseUp(const events::AppEvent& event)
{
    QPointer<QAbstractButton> released = buttonAt(event);
    // The first test matters: two misses are both null and would compare equal.
    if (pressed && released == pressed) pressed->click();
    pressed = nullptr;
}

} // namespace velmor
