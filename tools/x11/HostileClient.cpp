// velmor-x11-hostile MODE [TITLE]: an X11 client that misuses what any client may do, for the
// end-to-end tests. It opens one ordinary window titled TITLE (default "Hostile"), class
// "velmor-hostile"/"VelmorHostile", with _NET_WM_PID set, waits until it is mapped, then:
//   flood-pid   rewrites its _NET_WM_PID 100,000 times a second (or as fast as the server takes it);
//   flood-name  rewrites its _NET_WM_NAME (a new text each time) at the same rate;
//   idle        does nothing more.
// It runs until it is ended or the display goes away.

#include <xcb/xcb.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// A round trip: everything sent before it has been processed by the server.
void sync(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "idle";
    const std::string title = argc > 2 ? argv[2] : "Hostile";
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t netWmName = internAtom(c, "_NET_WM_NAME");
    const xcb_atom_t netWmPid = internAtom(c, "_NET_WM_PID");
    const xcb_atom_t utf8 = internAtom(c, "UTF8_STRING");
    const uint32_t pid = uint32_t(getpid());
    static const char wmClass[] = "velmor-hostile\0VelmorHostile";

    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t values[] = {0x5a5a5a, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 300, 200, 320, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netWmName, utf8, 8, uint32_t(title.size()), title.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, uint32_t(title.size()), title.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass, wmClass);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netWmPid, XCB_ATOM_CARDINAL, 32, 1, &pid);
    xcb_map_window(c, w);
    xcb_flush(c);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const bool mapped = (event->response_type & 0x7F) == XCB_MAP_NOTIFY;
        std::free(event);
        if (mapped) break;
    }

    constexpr int64_t kChangesPerSecond = 100000;
    const auto start = std::chrono::steady_clock::now();
    uint32_t n = 0;
    while (!xcb_connection_has_error(c)) {
        if (mode == "flood-pid") {
            const uint32_t value = pid + (n & 1); // every other change names a pid that is not ours
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netWmPid, XCB_ATOM_CARDINAL, 32, 1, &value);
        } else if (mode == "flood-name") {
            const std::string name = title + " " + std::to_string(n);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netWmName, utf8, 8, uint32_t(name.size()), name.data());
        } else {
            xcb_generic_event_t* event = xcb_wait_for_event(c);
            if (!event) break;
            std::free(event);
            continue;
        }
        // Now and then a round trip, so the requests are carried out rather than piled up in our
        // buffer, and a pause when ahead of the rate.
        if (++n % 512 == 0) {
            sync(c);
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) std::free(event);
            const auto due = start + std::chrono::microseconds(int64_t(n) * 1000000 / kChangesPerSecond);
            std::this_thread::sleep_until(due);
        }
    }
    xcb_disconnect(c);
    return 0;
}
