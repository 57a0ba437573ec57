#pragma once
#include "platform/Geometry.h"
#include "platform/windowserver/Constants.h"

#include <QString>

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

namespace velmor::x11 {

// _NET_WM_DESKTOP of a window shown on every desktop.
inline constexpr uint32_t kAllDesktops = 0xFFFFFFFF;

// One window the window manager manages, as the window table last read it.
struct ClientWindow {
    xcb_window_t xid = XCB_NONE;
    windowserver::WindowID number = 0; // ours, never reused: X hands a closed window's id to a new one
    int32_t pid = 0;                   // 0 when unknown
    QString title;                     // _NET_WM_NAME, else WM_NAME
    QString wmClass;                   // the class part of WM_CLASS
    QString wmInstance;                // its instance part
    std::optional<uint32_t> desktop;   // kAllDesktops = sticky
    bool hidden = false;               // _NET_WM_STATE_HIDDEN: minimized (another desktop is not)
    bool fullScreen = false;
    bool viewable = false;             // on screen now
    bool shownOnce = false;            // on screen now or at some time since the table first read it
    int64_t layer = 0;                 // 0 for ordinary windows; docks and desktops are not
    platform::ServerRect frame;        // the client's rectangle grown by _NET_FRAME_EXTENTS, root coordinates
    platform::ServerRect clientRect;   // the application's own part of it

    bool operator==(const ClientWindow&) const = default;
};

} // namespace velmor::x11
