/*
 * Keeps one decoded icon per window and rereads it only after handle() has dropped it. The server
 * is asked outside the mutex, so the change counter tells icon() whether an event overtook its
 * read. decode() works on the raw items alone and touches no shared state.
 */
#include "platform/x11/WindowIcons.h"

#include "platform/x11/Connection.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace velmor::x11 {

// Waits for the server's reply; if it fails, the atom stays XCB_NONE and icon() returns null
// without asking.
WindowIcons::WindowIcons(Connection& connection) : connection(connection)
{
    xcb_connection_t* c = connection.raw();
    static constexpr char kName[] = "_NET_WM_ICON";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kName - 1, kName), nullptr), &std::free);
    if (atom) iconAtom = atom->atom;
}

QImage WindowIcons::decode(const uint32_t* items, size_t count, int side)
{
    const uint32_t* chosen = nullptr;
    uint32_t chosenWidth = 0, chosenHeight = 0;
    // For side 128 and entries of 48, 256, 128 and 512, the choice goes 48, 256, 128 and stays
    // there. Strict comparisons keep the earlier of two equal areas.
    auto better = [&](uint32_t w, uint32_t h) {
        if (!chosen) return true;
        const bool big = std::min(w, h) >= uint32_t(side);
        const bool chosenBig = std::min(chosenWidth, chosenHeight) >= uint32_t(side);
        if (big != chosenBig) return big;
        // Among large enough ones the smallest, among smaller ones the largest.
        return big ? uint64_t(w) * h < uint64_t(chosenWidth) * chosenHeight
                   : uint64_t(w) * h > uint64_t(chosenWidth) * chosenHeight;
    };
    size_t at = 0;
    while (items && count - at >= 2) {
        const uint32_t w = items[at], h = items[at + 1];
        if (w == 0 || h == 0 || w > uint32_t(kLargestSide) || h > uint32_t(kLargestSide)) break;
        const size_t pixels = size_t(w) * h;
        // Subtracting keeps `at` from ever passing `count`, so the unsigned difference in the loop
        // condition cannot wrap.
        if (count - at - 2 < pixels) break;
        if (better(w, h)) {
            chosen = items + at + 2;
            chosenWidth = w;
            chosenHeight = h;
        }
        at += 2 + pixels;
    }
    if (!chosen) return {};
    QImage image(int(chosenWidth), int(chosenHeight), QImage::Format_ARGB32);
    if (image.isNull()) return {};
    for (uint32_t y = 0; y < chosenHeight; ++y)
        std::memcpy(image.scanLine(int(y)), chosen + size_t(y) * chosenWidth, size_t(chosenWidth) * 4);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage WindowIcons::icon(xcb_window_t window)
{
    uint64_t before = 0;
    {
        std::lock_guard lock(mutex);
        // A stored null image is returned too, so a window without an icon is not asked again.
        if (auto it = known.find(window); it != known.end()) return it->second;
        before = changes;
    }
    if (iconAtom == XCB_NONE || window == XCB_NONE) return {};
    // Enough for every size up to the largest accepted; a longer value is cut, and its cut entry refused.
    constexpr uint32_t kLongest = 2 + uint32_t(kLargestSide) * kLargestSide;
    const std::vector<uint32_t> items =
        connection.property(connection.requestProperty(window, iconAtom, XCB_ATOM_CARDINAL, kLongest)).cardinals();
    QImage image = decode(items.data(), items.size());
    // The counter covers all windows: if it went from 7 to 8 for another one, this image is still
    // returned but not stored.
    std::lock_guard lock(mutex);
    // A change seen meanwhile may have come after this read: the next ask reads again.
    if (changes == before) known[window] = image;
    return image;
}

void WindowIcons::handle(const xcb_generic_event_t& event)
{
    // The top bit only marks an event sent by a client; the rest is the type.
    const uint8_t type = event.response_type & 0x7F;
    xcb_window_t window = XCB_NONE;
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (e.atom == iconAtom) window = e.window;
    } else if (type == XCB_DESTROY_NOTIFY) {
        window = reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window;
    }
    if (window == XCB_NONE) return;
    std::lock_guard lock(mutex);
    known.erase(window);
    // Counted even when nothing was stored, since a read of this window may be under way.
    ++changes;
}

} // namespace velmor::x11
