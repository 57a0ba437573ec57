#pragma once
// What the trigger keys ask of the rest of the switcher: whether a panel is open and how far its
// fade-in is, the highlight and its step, the confirmation a release starts, the keys the panel and
// the split popup take, and the cancel. Given to the part when it is made; the switcher implements it
// and outlives the part. Main thread.

#include "platform/Value.h"
#include "platform/events/AppEvent.h"
#include "split/SplitLayoutKind.h"
#include "switcher/SwitcherSessionEvent.h"

#include <functional>

namespace velmor {

class TriggerKeysHost {
public:
    virtual ~TriggerKeysHost() = default;

    // --- The open panel ---
    virtual bool hasPanel() const = 0;
    virtual bool isPresentAnimating() const = 0;
    // The highlighted card's index (it may be out of range).
    virtual int currentIndex() const = 0;

    // --- The session ---
    // One step of the highlight in the press's direction (backwards while the reverse modifiers are held).
    virtual void stepSelection() = 0;
    // The trigger's modifiers went up: the highlighted card (or the split popup's choice) is confirmed.
    virtual void confirmOnTriggerRelease() = 0;
    // A key-down the session's monitors saw; true swallows it.
    virtual bool handlePanelKeyEvent(const events::AppEvent& event) = 0;
    // The cancel key went down: an open split popup closes, else the session ends.
    virtual void cancelByEscape() = 0;
    // The session's event for its observers; the fields are made only when someone listens.
    virtual void traceSessionEvent(SwitcherSessionEvent event, const std::function<platform::ValueDict()>& fields) = 0;

    // --- The split popup ---
    virtual bool isSplitPopupOpen() const = 0;
    // A quick key picked a layout while the popup is open; acted on the main thread's next turn.
    virtual void postSplitQuickKey(SplitLayoutKind kind) = 0;
};

} // namespace velmor
