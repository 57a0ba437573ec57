#pragma once
#include "platform/events/AppEvent.h"

#include <QString>

namespace velmor::screens {

// What one of our windows does with the input the platform hands it after our local monitors:
// key events while it is our key window, mouse events while the pointer is over it (the button's
// dragged and up events go to the window that took its down), scroll events under the pointer.
// A window or panel that takes input implements the methods it cares about and hands itself to its
// Panel (setEventReceiver); the rest do nothing. The event's location is in the window's own
// coordinates (y up from its lower-left corner). Main thread.
class EventReceiver {
public:
    virtual ~EventReceiver() = default;

    // The entry the platform calls: routes the event to the method of its type. A key-down with
    // Command tries the key equivalents first. A window that must act before any routing (a panel
    // that activates us on a click) overrides it and then calls the base.
    virtual void sendEvent(const events::AppEvent& event);

    // ⌘W: the standard close command. True when the equivalent was taken.
    virtual bool performKeyEquivalent(const events::AppEvent& event);
    // Esc: the standard cancel command.
    virtual void keyDown(const events::AppEvent& event);
    virtual void keyUp(const events::AppEvent&) {}
    virtual void flagsChanged(const events::AppEvent&) {}
    virtual void mouseDown(const events::AppEvent&) {}
    virtual void mouseDragged(const events::AppEvent&) {}
    virtual void mouseUp(const events::AppEvent&) {}
    virtual void rightMouseDown(const events::AppEvent&) {}
    virtual void rightMouseUp(const events::AppEvent&) {}
    virtual void otherMouseDown(const events::AppEvent&) {}
    virtual void otherMouseUp(const events::AppEvent&) {}
    virtual void scrollWheel(const events::AppEvent&) {}
    // Text an input method committed while this window is key (characters no key types alone, as
    // Chinese composed from its spelling).
    virtual void insertText(const QString&) {}

    // Whether the pointer over the window (its buttons, moves and wheel) comes to this receiver on a
    // real display too, as the simulated desktop hands it; otherwise Qt hands it to the window's
    // widgets, and only the simulated desktop's pointer comes here. One road or the other, never both.
    virtual bool takesPointer() const { return false; }

    // The standard commands the keys above turn into.
    virtual void cancelOperation() {}
    virtual void performClose() {}
};

} // namespace velmor::screens
