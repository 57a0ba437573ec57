// velmor-x11-fixture [COUNT [TITLE]]: one process with COUNT windows (default 3), titled
// "TITLE 1" … (default "Fixture"), filled with red, green and blue in turn (0xC83232, 0x32A046,
// 0x3250C8), class "velmor-fixture"/"VelmorFixture" (the class VELMOR_FIXTURE_CLASS names, when set),
// with _NET_WM_PID set and WM_DELETE_WINDOW honoured. With VELMOR_FIXTURE_ICON=RRGGBB in its
// environment, every window carries a _NET_WM_ICON of two sizes: 16 × 16 black and 48 × 48 of that
// colour. With VELMOR_FIXTURE_ICONIC=1 its windows ask to start minimized (ICCCM initial state), so
// the window manager never shows them. Each line read on standard input opens one more window. It ends when its last window is
// closed or the display goes away.

#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The windows' colours in turn, as 0xRRGGBB.
constexpr uint32_t kFixtureColours[] = {0xC83232, 0x32A046, 0x3250C8};

xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

void setProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type, uint8_t format,
                 uint32_t count, const void* data)
{
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, type, format, count, data);
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 3;
    const std::string title = argc > 2 ? argv[2] : "Fixture";
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t protocols = internAtom(c, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = internAtom(c, "WM_DELETE_WINDOW");
    const xcb_atom_t netWmName = internAtom(c, "_NET_WM_NAME");
    const xcb_atom_t netWmPid = internAtom(c, "_NET_WM_PID");
    const xcb_atom_t utf8 = internAtom(c, "UTF8_STRING");
    const uint32_t pid = uint32_t(getpid());
    std::string wmClass("velmor-fixture\0", 15);
    const char* className = std::getenv("VELMOR_FIXTURE_CLASS");
    wmClass += className ? className : "VelmorFixture";
    wmClass += '\0';
    std::vector<uint32_t> icon;
    if (const char* colour = std::getenv("VELMOR_FIXTURE_ICON")) {
        const uint32_t argb = 0xFF000000u | uint32_t(std::strtoul(colour, nullptr, 16));
        for (const auto& [side, pixel] : {std::pair<uint32_t, uint32_t>{16, 0xFF000000u}, {48, argb}}) {
            icon.push_back(side);
            icon.push_back(side);
            icon.insert(icon.end(), size_t(side) * side, pixel);
        }
    }
    const xcb_atom_t netWmIcon = internAtom(c, "_NET_WM_ICON");
    const bool iconic = std::getenv("VELMOR_FIXTURE_ICONIC") && std::string(std::getenv("VELMOR_FIXTURE_ICONIC")) == "1";
    const xcb_atom_t wmHints = internAtom(c, "WM_HINTS");

    std::set<xcb_window_t> open;
    int opened = 0;
    auto openWindow = [&] {
        const int i = opened++;
        const xcb_window_t w = xcb_generate_id(c);
        // Filled with a colour of its own (a 24-bit true-colour pixel), so that its picture can be told.
        const uint32_t values[] = {kFixtureColours[size_t(i) % std::size(kFixtureColours)], XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, int16_t(100 + 40 * i), int16_t(100 + 30 * i),
                          uint16_t(400 + 20 * i), uint16_t(300 + 10 * i), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        const std::string name = title + " " + std::to_string(i + 1);
        setProperty(c, w, netWmName, utf8, 8, uint32_t(name.size()), name.data());
        setProperty(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, uint32_t(name.size()), name.data());
        setProperty(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, uint32_t(wmClass.size()), wmClass.data());
        setProperty(c, w, netWmPid, XCB_ATOM_CARDINAL, 32, 1, &pid);
        setProperty(c, w, protocols, XCB_ATOM_ATOM, 32, 1, &deleteWindow);
        if (!icon.empty()) setProperty(c, w, netWmIcon, XCB_ATOM_CARDINAL, 32, uint32_t(icon.size()), icon.data());
        if (iconic) {
            // flags (StateHint), input, initial_state (IconicState), then six unused fields.
            const uint32_t hints[9] = {2, 0, 3, 0, 0, 0, 0, 0, 0};
            setProperty(c, w, wmHints, wmHints, 32, 9, hints);
        }
        xcb_map_window(c, w);
        xcb_flush(c);
        open.insert(w);
    };
    for (int i = 0; i < count; ++i) openWindow();
    xcb_flush(c);

    bool input = true;
    while (!open.empty()) {
        pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        xcb_generic_event_t* event = xcb_poll_for_event(c);
        if (!event) {
            if (xcb_connection_has_error(c)) break;
            poll(fds, input ? 2 : 1, -1);
            if (input && (fds[1].revents & (POLLIN | POLLHUP))) {
                char line[256];
                const ssize_t n = read(STDIN_FILENO, line, sizeof line);
                if (n <= 0) input = false;
                for (ssize_t k = 0; k < n; ++k)
                    if (line[k] == '\n') openWindow();
            }
            continue;
        }
        const uint8_t type = event->response_type & 0x7F;
        if (type == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->type == protocols && message->data.data32[0] == deleteWindow && open.count(message->window)) {
                xcb_destroy_window(c, message->window);
                xcb_flush(c);
            }
        } else if (type == XCB_DESTROY_NOTIFY) {
            open.erase(reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window);
        }
        std::free(event);
    }
    xcb_disconnect(c);
    return 0;
}
