#pragma once
#include "platform/screens/DesktopBackdrop.h"

#include <xcb/xcb.h>

#include <atomic>
#include <optional>

namespace velmor::x11 {

class Connection;

// The X11 screen behind our clear windows: whether a compositing manager runs (the owner of the
// _NET_WM_CM_S<screen> selection, followed through XFixes selection events). Main thread, but for
// followedCompositing().
class ScreenBackdrop final : public screens::DesktopBackdrop {
public:
    explicit ScreenBackdrop(Connection& connection);
    ScreenBackdrop(const ScreenBackdrop&) = delete;
    ScreenBackdrop& operator=(const ScreenBackdrop&) = delete;

    // Reads the selection's owner and asks to hear of its changes; once, before events are handled.
    void start();
    // An event of the desktop's connection; ignores all but the selection's changes.
    void handle(const xcb_generic_event_t& event);

    bool compositing() const override { return compositorRuns; }
    // Whether a compositing manager runs, as followed through XFixes' selection events: no round
    // trip. None before start() and without XFixes, where only asking the server tells. Any thread.
    std::optional<bool> followedCompositing() const;
    void setCompositingChanged(std::function<void()> changed) override { compositingChanged = std::move(changed); }

private:
    void setCompositing(bool runs);

    Connection& connection;
    xcb_atom_t selection = XCB_ATOM_NONE; // _NET_WM_CM_S<screen>
    uint8_t selectionNotify = 0;          // XFixes' selection event code; 0 without XFixes
    std::atomic<bool> following = false;  // started, with XFixes
    std::atomic<bool> compositorRuns = false;
    std::function<void()> compositingChanged;
};

} // namespace velmor::x11
