#pragma once
// What the panel keys ask of the rest of the switcher: whether a panel is up, the open session (its
// highlight, its cards and the navigation waiting for its page), the parts a key hands its work to
// (the trigger keys, the split popup, the window actions and the window closer, the captures), the
// confirmation of a card, the cancel and the session's trace. Given to the part when it is made; the
// switcher implements it and outlives the part. Main thread.

#include "platform/Value.h"
#include "switcher/SwitcherSessionEvent.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace velmor {

class OpenSession;
class SplitController;
class ThumbnailCapture;
class TriggerKeys;
class WindowActions;
class WindowCloser;

class PanelKeysHost {
public:
    virtual ~PanelKeysHost() = default;

    // --- The open session ---
    virtual bool hasPanel() const = 0;
    virtual OpenSession& session() = 0;
    // The highlighted card's window, none when the highlight is out of range.
    virtual std::optional<uint32_t> selectedWindowID() const = 0;
    // Closes the session, then focuses the card's window.
    virtual void confirmSelection(int index) = 0;
    virtual void closeSwitcher() = 0;
    // The session's event for its observers; the fields are made only when someone listens.
    virtual void traceSessionEvent(SwitcherSessionEvent event, const std::function<platform::ValueDict()>& fields) = 0;

    // --- The parts the keys drive ---
    virtual TriggerKeys& triggerKeys() = 0;
    virtual SplitController& split() = 0;
    virtual WindowActions& windowActions() = 0;
    virtual WindowCloser& windowCloser() = 0;
    virtual ThumbnailCapture& thumbnailCapture() = 0;
};

} // namespace velmor
