#pragma once
// The content of a click-catching overlay panel: a clear view over one whole screen, under and
// around the switcher panel. A click that lands on it dismisses the session, except that while the
// radial split popup is open the left and right buttons drive the popup instead (a middle click
// dismisses even then). It reaches its switcher through a weak link and drops every event once the
// switcher is gone. It draws nothing. Main thread.

#include "platform/screens/EventReceiver.h"
#include "switcher-views/SwitcherInputTarget.h"

#include <QWidget>

#include <cstdint>

namespace velmor {

class SwitcherOverlayView final : public QWidget, public screens::EventReceiver {
public:
    // Framed to the panel's content over the screen of that display.
    SwitcherOverlayView(const QRect& frame, uint32_t displayID, QWidget* parent = nullptr);

    SwitcherInputLink switcher;
    uint32_t displayID() const { return display; }

    void mouseDown(const events::AppEvent& event) override;
    void mouseDragged(const events::AppEvent& event) override;
    void mouseUp(const events::AppEvent& event) override;
    void rightMouseDown(const events::AppEvent& event) override;
    void otherMouseDown(const events::AppEvent& event) override;

private:
    SwitcherInputTarget* target() const { return switcher ? switcher() : nullptr; }
    void traceClick(const char* button) const;

    uint32_t display = 0;
};

} // namespace velmor
