/*
 * Routes an input event by its type to one virtual method, so a subclass's override gets it; types
 * without a case are dropped. The base turns two keys into commands: W with Command closes, Escape
 * cancels.
 */
#include "platform/screens/EventReceiver.h"

namespace velmor::screens {

using namespace events;

void EventReceiver::sendEvent(const AppEvent& event)
{
    switch (event.type) {
    case kEventKeyDown:
        // A Command key that is not taken goes on to keyDown(), so Command-Escape still cancels.
        if ((event.modifierFlags & kCommandFlag) && performKeyEquivalent(event)) return;
        return keyDown(event);
    case kEventKeyUp: return keyUp(event);
    case kEventFlagsChanged: return flagsChanged(event);
    case kEventLeftMouseDown: return mouseDown(event);
    case kEventLeftMouseDragged: return mouseDragged(event);
    case kEventLeftMouseUp: return mouseUp(event);
    case kEventRightMouseDown: return rightMouseDown(event);
    case kEventRightMouseUp: return rightMouseUp(event);
    case kEventOtherMouseDown: return otherMouseDown(event);
    case kEventOtherMouseUp: return otherMouseUp(event);
    case kEventScrollWheel: return scrollWheel(event);
    default: return;
    }
}

bool EventReceiver::performKeyEquivalent(const AppEvent& event)
{
    // Within the mask Command must stand alone; flags outside it do not matter.
    if (event.keyCode == key::kW && (event.modifierFlags & kFourModifiersMask) == kCommandFlag) {
        performClose();
        return true;
    }
    return false;
}

void EventReceiver::keyDown(const AppEvent& event)
{
    if (event.keyCode == key::kEscape) cancelOperation();
}

} // namespace velmor::screens
