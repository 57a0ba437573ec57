#include "platform/x11/UnmanagedWindowNotices.h"

namespace velmor::x11 {

bool UnmanagedWindowNotices::repeatsFrame(const xcb_configure_notify_event_t& notice)
{
    // Only the window's own notice of itself (not one of a child's, sent to its parent) of a window
    // the window manager leaves alone carries its frame on the root as it is.
    if (notice.event != notice.window || !notice.override_redirect) return false;
    const QRect frame(notice.x, notice.y, notice.width, notice.height);
    const auto [it, first] = told.try_emplace(notice.window, frame);
    if (first || it->second != frame) {
        it->second = frame;
        return false;
    }
    return true;
}

bool UnmanagedWindowNotices::ownStateWrite(const xcb_property_notify_event_t& notice) const
{
    return notice.atom != XCB_ATOM_NONE && (notice.atom == wmState || notice.atom == netWmState);
}

} // namespace velmor::x11
