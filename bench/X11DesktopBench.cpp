// The X11 window table over the display's window manager, with 30 windows of our own: the window
// list read from the table the events keep (no round trip), the snapshot under a claim of four
// billion desktops, a full reload of the table with every request pipelined, and window pictures
// (one big window, then all 30 at once); and a hot key: an XTEST key press until our handler has it
// on main. The velmor program itself is timed from outside in X11SessionBench.cpp. Skipped without
// an X11 display with an EWMH window manager (tools/x11/test-desktop.sh starts one).
#include "platform/windowserver/Constants.h"
#include "platform/events/Events.h"
#include "platform/x11/Connection.h"
#include "platform/x11/EventsBackend.h"
#include "platform/x11/KeyboardMap.h"
#include "platform/x11/WindowPictures.h"
#include "platform/x11/WindowServerBackend.h"
#include "platform/x11/WindowTable.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace velmor;

constexpr int kWindowCount = 30;

// Windows of this process on a connection of its own, mapped, titled and carrying our pid; they
// go with the connection.
class OwnWindows {
public:
    OwnWindows(int count, uint16_t width, uint16_t height)
    {
        c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_atom_t pidAtom = intern("_NET_WM_PID");
        const uint32_t pid = uint32_t(getpid());
        for (int i = 0; i < count; ++i) {
            const xcb_window_t w = xcb_generate_id(c);
            const uint32_t background = screen->white_pixel;
            xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, int16_t(20 * i), int16_t(15 * i), width, height, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, &background);
            const std::string title = "velmor bench " + std::to_string(i + 1);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                                uint32_t(title.size()), title.data());
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, pidAtom, XCB_ATOM_CARDINAL, 32, 1, &pid);
            xcb_map_window(c, w);
        }
        xcb_flush(c);
    }
    ~OwnWindows()
    {
        if (c) xcb_disconnect(c);
    }
    OwnWindows(const OwnWindows&) = delete;
    OwnWindows& operator=(const OwnWindows&) = delete;

private:
    xcb_atom_t intern(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    xcb_connection_t* c = nullptr;
};

// A table of our own connection with our windows in it, or the reason there is none.
struct TableWorld {
    std::unique_ptr<x11::Connection> connection;
    std::unique_ptr<x11::WindowTable> table;
    std::unique_ptr<x11::WindowServerBackend> server;
    std::unique_ptr<OwnWindows> windows;
    QString error;

    explicit TableWorld(int count = kWindowCount, uint16_t width = 400, uint16_t height = 300)
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            error = QStringLiteral("no X11 display");
            return;
        }
        auto opened = x11::Connection::open();
        if (!opened.connection) {
            error = opened.error;
            return;
        }
        connection = std::move(opened.connection);
        table = std::make_unique<x11::WindowTable>(*connection);
        server = std::make_unique<x11::WindowServerBackend>(*connection, *table);
        windows = std::make_unique<OwnWindows>(count, width, height);
        table->start();
        // Until the window manager lists them, at most 5 s.
        QElapsedTimer waited;
        waited.start();
        while (shown() < count && waited.elapsed() < 5000) table->reload();
        if (shown() < count) error = QStringLiteral("the window manager shows %1 of our windows").arg(shown());
    }

    std::vector<x11::ClientWindow> ours() const
    {
        std::vector<x11::ClientWindow> out;
        for (const x11::ClientWindow& w : table->frontToBack())
            if (w.pid == int32_t(getpid()) && w.viewable) out.push_back(w);
        return out;
    }
    int shown() const { return int(ours().size()); }
};

void BM_X11CopyWindowInfoAll(benchmark::State& state)
{
    TableWorld world;
    if (!world.error.isEmpty()) {
        state.SkipWithError(qPrintable(QStringLiteral("skipped: ") + world.error));
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(world.server->copyWindowInfo(windowserver::kCGWindowListOptionAll, 0));
}
BENCHMARK(BM_X11CopyWindowInfoAll)->Unit(benchmark::kMicrosecond);

// The window list snapshot a Super+Tab takes (every window's info, the desktops, each window's
// desktops) while a client claims 4294967295 desktops on the root; a third of the 30 windows are on
// every desktop. The root's count is put back afterwards.
void BM_X11SnapshotWithAbsurdDesktopCount(benchmark::State& state)
{
    TableWorld world;
    if (!world.error.isEmpty()) {
        state.SkipWithError(qPrintable(QStringLiteral("skipped: ") + world.error));
        return;
    }
    x11::Connection& c = *world.connection;
    const xcb_atom_t countAtom = c.atom(x11::Atom::netNumberOfDesktops);
    const uint32_t real = c.property(c.requestProperty(c.root(), countAtom, XCB_ATOM_CARDINAL)).cardinal().value_or(4);
    const auto ours = world.ours();
    for (size_t i = 0; i < ours.size(); i += 3)
        c.sendToWindowManager(ours[i].xid, x11::Atom::netWmDesktop, {x11::kAllDesktops, 2, 0, 0, 0});
    const uint32_t claimed = 0xFFFFFFFF;
    xcb_change_property(c.raw(), XCB_PROP_MODE_REPLACE, c.root(), countAtom, XCB_ATOM_CARDINAL, 32, 1, &claimed);
    c.flush();
    auto sticky = [&] {
        size_t n = 0;
        for (const x11::ClientWindow& w : world.table->frontToBack()) n += w.desktop == x11::kAllDesktops;
        return n;
    };
    QElapsedTimer waited;
    waited.start();
    do world.table->reload();
    while (sticky() < (ours.size() + 2) / 3 && waited.elapsed() < 5000);
    std::vector<windowserver::WindowID> numbers;
    for (const x11::ClientWindow& w : world.table->frontToBack()) numbers.push_back(w.number);
    for (auto _ : state) {
        benchmark::DoNotOptimize(world.server->copyWindowInfo(windowserver::kCGWindowListOptionAll, 0));
        benchmark::DoNotOptimize(world.server->copyManagedDisplaySpaces(world.server->mainConnectionID()));
        benchmark::DoNotOptimize(world.server->copySpacesForWindows(world.server->mainConnectionID(), 7, numbers));
    }
    state.counters["desktops"] = double(world.table->desktopCount());
    state.counters["sticky"] = double(sticky());
    state.counters["windows"] = double(numbers.size());
    xcb_change_property(c.raw(), XCB_PROP_MODE_REPLACE, c.root(), countAtom, XCB_ATOM_CARDINAL, 32, 1, &real);
    c.flush();
}
BENCHMARK(BM_X11SnapshotWithAbsurdDesktopCount)->Unit(benchmark::kMicrosecond);

void BM_X11FullReload(benchmark::State& state)
{
    TableWorld world;
    if (!world.error.isEmpty()) {
        state.SkipWithError(qPrintable(QStringLiteral("skipped: ") + world.error));
        return;
    }
    for (auto _ : state) world.table->reload();
    state.counters["windows"] = double(world.table->frontToBack().size());
}
BENCHMARK(BM_X11FullReload)->Unit(benchmark::kMillisecond);

// Arg 0: one window with a 1920×1080 client; 1: all 30 windows of 400×300, requests pipelined.
void BM_X11WindowPictures(benchmark::State& state)
{
    const bool one = state.range(0) == 0;
    TableWorld world(one ? 1 : kWindowCount, one ? 1920 : 400, one ? 1080 : 300);
    if (!world.error.isEmpty()) {
        state.SkipWithError(qPrintable(QStringLiteral("skipped: ") + world.error));
        return;
    }
    x11::WindowPictures pictures(*world.connection);
    const auto windows = world.ours();
    int64_t bytes = 0;
    for (auto _ : state) {
        const std::vector<QImage> images = pictures.capture(windows);
        for (const QImage& image : images) bytes += image.sizeInBytes();
    }
    state.SetBytesProcessed(bytes);
    state.counters["windows"] = double(windows.size());
}
BENCHMARK(BM_X11WindowPictures)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ⌥1 registered as a hot key; each iteration presses 1 through XTEST from another connection (as
// a keyboard would) and runs the main loop until the handler has the press. The release, and the
// wait for it, stay outside the timing. The median goes to a counter of its own.
void BM_X11HotKeyPressToHandler(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("skipped: no X11 display");
        return;
    }
    auto ours = x11::Connection::open();
    auto keyboard = x11::Connection::open();
    if (!ours.connection || !keyboard.connection) {
        state.SkipWithError(qPrintable(QStringLiteral("skipped: ") + ours.error + keyboard.error));
        return;
    }
    x11::EventsBackend input(*ours.connection);
    input.start();
    ours.connection->watch([&](const xcb_generic_event_t& event) { input.handle(event); });
    int pressed = 0, released = 0;
    input.installHotKeyHandler([&](const events::HotKeyEvent& event) {
        (event.kind() == events::kEventHotKeyPressed ? pressed : released)++;
        return events::noErr;
    });
    if (input.registerHotKey(events::key::k1, events::kCarbonOptionKey, {0x564C484B, 1}).status != events::noErr) {
        state.SkipWithError("skipped: ⌥1 is taken on this display");
        return;
    }
    const x11::KeyboardMap keys(keyboard.connection->raw());
    const xcb_keycode_t alt = keys.keycodesFor(0xffe9).at(0), one = keys.keycodesFor('1').at(0);
    xcb_connection_t* k = keyboard.connection->raw();
    auto fake = [&](uint8_t type, xcb_keycode_t code) {
        xcb_test_fake_input(k, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(k);
    };
    auto until = [](const int& count, int want) {
        QElapsedTimer waited;
        waited.start();
        while (count < want && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        return count >= want;
    };
    fake(XCB_KEY_PRESS, alt);
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        fake(XCB_KEY_PRESS, one);
        if (!until(pressed, int(micros.size()) + 1)) {
            state.SkipWithError("the hot key never arrived");
            break;
        }
        const auto end = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        fake(XCB_KEY_RELEASE, one);
        until(released, int(micros.size()));
    }
    fake(XCB_KEY_RELEASE, alt);
    if (!micros.empty()) {
        std::sort(micros.begin(), micros.end());
        state.counters["median_us"] = micros[micros.size() / 2];
    }
}
BENCHMARK(BM_X11HotKeyPressToHandler)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace
