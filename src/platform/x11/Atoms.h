#pragma once
// The atoms the X11 backend speaks: EWMH and ICCCM property and message names, interned once per
// connection. The enum's order is the order of kAtomNames.

#include <array>
#include <cstddef>

namespace velmor::x11 {

enum class Atom : size_t {
    netSupportingWmCheck,
    netWmName,
    utf8String,
    netClientList,
    netClientListStacking,
    netActiveWindow,
    netCurrentDesktop,
    netNumberOfDesktops,
    netWmDesktop,
    netWmPid,
    netWmState,
    netWmStateHidden,
    netWmStateFullscreen,
    netWmWindowType,
    netWmWindowTypeDesktop,
    netWmWindowTypeDock,
    netFrameExtents,
    netCloseWindow,
    netMoveresizeWindow,
    netRestackWindow,
    wmState,
    wmChangeState,
    compoundText,
    count
};

inline constexpr std::array<const char*, static_cast<size_t>(Atom::count)> kAtomNames{
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_WM_NAME",
    "UTF8_STRING",
    "_NET_CLIENT_LIST",
    "_NET_CLIENT_LIST_STACKING",
    "_NET_ACTIVE_WINDOW",
    "_NET_CURRENT_DESKTOP",
    "_NET_NUMBER_OF_DESKTOPS",
    "_NET_WM_DESKTOP",
    "_NET_WM_PID",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_FRAME_EXTENTS",
    "_NET_CLOSE_WINDOW",
    "_NET_MOVERESIZE_WINDOW",
    "_NET_RESTACK_WINDOW",
    "WM_STATE",
    "WM_CHANGE_STATE",
    "COMPOUND_TEXT",
};

} // namespace velmor::x11
