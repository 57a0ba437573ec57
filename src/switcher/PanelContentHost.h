#pragma once
// What the panel content asks of the rest of the switcher: the open session, the parts whose state
// the view shows (the panel windows, the live pictures, the close batch and the window closer, the
// reflow's frozen layout), the windows busy closing, and what a tap on a card does. Given to the
// part when it is made; the switcher implements it and outlives the part. Main thread.

#include <cstdint>
#include <set>

namespace velmor {

class CloseBatch;
class LiveThumbnails;
class OpenSession;
class PanelReflow;
class PanelWindows;
class WindowCloser;

class PanelContentHost {
public:
    virtual ~PanelContentHost() = default;

    // --- The open session ---
    virtual OpenSession& session() = 0;
    // Closes the session, then focuses the card's window.
    virtual void confirmSelection(int index) = 0;
    // While the ring is open it takes the clicks on the cards.
    virtual bool isRadialPopupOpen() const = 0;
    // The windows busy closing: pending, queued, ghosts, silent and hidden-preflight closes.
    virtual std::set<uint32_t> closingWindowIDs() const = 0;

    // --- The parts the view shows ---
    virtual PanelWindows& panelWindows() = 0;
    virtual LiveThumbnails& liveThumbnails() = 0;
    virtual CloseBatch& closeBatch() = 0;
    virtual const WindowCloser& windowCloser() const = 0;
    virtual const PanelReflow& panelReflow() const = 0;
};

} // namespace velmor
