#pragma once
#include <QImage>

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace velmor::x11 {

class Connection;

// The icons apps give their windows in _NET_WM_ICON. A window's icon is read when first asked for,
// then kept until the window changes the property or goes (handle() sees both, on main). Reads on any
// thread.
class WindowIcons {
public:
    // Entries larger than this on either side are refused: a client chooses the property's length.
    static constexpr int kLargestSide = 1024;
    // The size we pick for: the largest place an app icon is drawn at twice the pixel density.
    static constexpr int kWantedSide = 128;

    explicit WindowIcons(Connection& connection);

    // The window's icon, premultiplied; null when it gives none that can be read.
    QImage icon(xcb_window_t window);
    void handle(const xcb_generic_event_t& event);

    // The icon in a _NET_WM_ICON value (32-bit items: width, height, then width × height
    // non-premultiplied ARGB pixels, row by row; repeated for each size): the smallest entry at least
    // `side` pixels on both sides, else the largest. An entry with a side of 0 or over kLargestSide,
    // or one claiming more pixels than the value holds, ends the reading; what came before it counts.
    static QImage decode(const uint32_t* items, size_t count, int side = kWantedSide);

private:
    Connection& connection;
    std::mutex mutex;
    std::unordered_map<xcb_window_t, QImage> known; // a null image: read, and none there
    uint64_t changes = 0;
    xcb_atom_t iconAtom = XCB_NONE;
};

} // namespace velmor::x11
