// The X11 window table over the display's window manager, with 30 windows of our own: the window
// list read from the table the events keep (no round trip), the snapshot under a claim of four
// billion desktops, a full reload of the table with every
// request pipelined, and window pictures (one big window, then all 30 at once); a hot key: an
// XTEST key press until our handler has it on main; and the velmor program itself over 3 and 30
// ordinary xterms: an XTEST Super+Tab until the server maps its panel. Skipped without an X11 display with an
// EWMH window manager (tools/x11/test-desktop.sh starts one).
#include "platform/windowserver/Constants.h"
#include "platform/events/Events.h"
#include "platform/x11/Connection.h"
#include "platform/x11/EventsBackend.h"
#include "platform/x11/KeyboardMap.h"
#include "platform/x11/WindowPictures.h"
#include "platform/x11/WindowServerBackend.h"
#include "platform/x11/WindowTable.h"
#include "support/VelmorChildHome.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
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

// Ordinary 80 × 24 xterms as users open them, spread over the screen; they end with this object.
class Xterms {
public:
    explicit Xterms(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto process = std::make_unique<QProcess>();
            process->setProgram(QStringLiteral("xterm"));
            process->setArguments({QStringLiteral("-T"), QStringLiteral("velmor bench xterm %1").arg(i + 1),
                                   QStringLiteral("-geometry"), QStringLiteral("80x24+%1+%2").arg(45 * (i % 30)).arg(22 * i),
                                   QStringLiteral("-e"), QStringLiteral("sleep"), QStringLiteral("600")});
            process->start();
            processes.push_back(std::move(process));
        }
    }
    ~Xterms()
    {
        for (auto& process : processes) {
            process->kill();
            process->waitForFinished(2000);
        }
    }
    Xterms(const Xterms&) = delete;
    Xterms& operator=(const Xterms&) = delete;

private:
    std::vector<std::unique_ptr<QProcess>> processes;
};

enum class Windows { own, xterms };

// A table of our own connection with our windows (or xterms) in it, or the reason there is none.
struct TableWorld {
    std::unique_ptr<x11::Connection> connection;
    std::unique_ptr<x11::WindowTable> table;
    std::unique_ptr<x11::WindowServerBackend> server;
    std::unique_ptr<OwnWindows> windows;
    std::unique_ptr<Xterms> xterms;
    QString error;

    explicit TableWorld(int count = kWindowCount, uint16_t width = 400, uint16_t height = 300, Windows kind = Windows::own)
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
        if (kind == Windows::xterms) xterms = std::make_unique<Xterms>(count);
        else windows = std::make_unique<OwnWindows>(count, width, height);
        table->start();
        // Until the window manager lists them, at most 5 s (20 s for xterms, which start slower).
        QElapsedTimer waited;
        waited.start();
        const int limit = kind == Windows::xterms ? 20000 : 5000;
        while (shown() < count && waited.elapsed() < limit) table->reload();
        if (shown() < count) error = QStringLiteral("the window manager shows %1 of our windows").arg(shown());
    }

    std::vector<x11::ClientWindow> ours() const
    {
        std::vector<x11::ClientWindow> out;
        for (const x11::ClientWindow& w : table->frontToBack())
            if ((xterms ? w.wmClass == QLatin1String("XTerm") : w.pid == int32_t(getpid())) && w.viewable) out.push_back(w);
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

// The velmor program (built beside this benchmark) over `count` ordinary 80 × 24 xterms, whose
// pictures are shrunk for their cards at the default quality: each session presses
// Super+Tab through XTEST and times until the server maps velmor's panel, as a user would see it; the
// Super release (choosing the active window again) closes it outside the timing. One untimed session first, so the timed ones
// show cached pictures. The median goes to a counter of its own.
void BM_X11PressToPanelMapped(benchmark::State& state)
{
    const int count = int(state.range(0));
    TableWorld world(count, 0, 0, Windows::xterms);
    if (!world.error.isEmpty()) {
        state.SkipWithError(qPrintable(QStringLiteral("skipped: ") + world.error));
        return;
    }
    test::VelmorChildHome home;
    QProcess velmor;
    home.start(velmor, QStringLiteral(VELMOR_PROGRAM));
    velmor.waitForStarted(5000);
    QElapsedTimer started;
    started.start();
    while (!home.log().contains(test::VelmorChildHome::kHotKeysDoneLine) && velmor.state() == QProcess::Running &&
           started.elapsed() < 20000)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!home.log().contains(QStringLiteral("全 App 组合键注册成功"))) {
        state.SkipWithError(qPrintable(QStringLiteral("velmor did not take Super+Tab: ") + home.log().right(400)));
        velmor.kill();
        velmor.waitForFinished();
        return;
    }
    const int64_t pid = velmor.processId();

    auto keyboard = x11::Connection::open();
    xcb_connection_t* k = keyboard.connection->raw();
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(k, keyboard.connection->root(), XCB_CW_EVENT_MASK, &mask);
    const x11::KeyboardMap keys(k);
    const xcb_keycode_t super = keys.keycodesFor(0xffeb).at(0), tab = keys.keycodesFor(0xff09).at(0);
    auto fake = [&](uint8_t type, xcb_keycode_t code) {
        xcb_test_fake_input(k, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(k);
    };
    auto rootGeometry = xcb_get_geometry_reply(k, xcb_get_geometry(k, keyboard.connection->root()), nullptr);
    const uint16_t screenWidth = rootGeometry ? rootGeometry->width : 0;
    std::free(rootGeometry);
    // The next map of velmor's panel (a top-level of its pid short of the screen's width: the
    // session's click-catching overlays cover the screen) or the unmap of `window`, at most 5 s:
    // the window and the moment its event arrived.
    using Seen = std::pair<xcb_window_t, std::chrono::steady_clock::time_point>;
    auto next = [&](uint8_t wanted, xcb_window_t window) -> std::optional<Seen> {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 5000) {
            xcb_generic_event_t* event = xcb_poll_for_event(k);
            if (!event) {
                pollfd fd{xcb_get_file_descriptor(k), POLLIN, 0};
                poll(&fd, 1, 50);
                continue;
            }
            const auto at = std::chrono::steady_clock::now();
            const uint8_t type = event->response_type & 0x7F;
            xcb_window_t seen = XCB_NONE;
            if (type == XCB_MAP_NOTIFY && wanted == XCB_MAP_NOTIFY)
                seen = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
            else if (type == XCB_UNMAP_NOTIFY && wanted == XCB_UNMAP_NOTIFY)
                seen = reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window;
            std::free(event);
            if (seen == XCB_NONE) continue;
            if (wanted == XCB_UNMAP_NOTIFY) {
                if (seen == window) return Seen{seen, at};
                continue;
            }
            const auto owner = keyboard.connection
                                   ->property(keyboard.connection->requestProperty(seen, x11::Atom::netWmPid, XCB_ATOM_CARDINAL))
                                   .cardinal();
            auto geometry = xcb_get_geometry_reply(k, xcb_get_geometry(k, seen), nullptr);
            const bool panelSized = geometry && geometry->width > 100 && geometry->width < screenWidth;
            std::free(geometry);
            if (owner && int64_t(*owner) == pid && panelSized) return Seen{seen, at};
        }
        return std::nullopt;
    };
    auto session = [&]() -> std::optional<double> {
        const auto start = std::chrono::steady_clock::now();
        fake(XCB_KEY_PRESS, super);
        fake(XCB_KEY_PRESS, tab);
        const auto mapped = next(XCB_MAP_NOTIFY, XCB_NONE);
        fake(XCB_KEY_RELEASE, tab);
        fake(XCB_KEY_RELEASE, super);
        if (!mapped || !next(XCB_UNMAP_NOTIFY, mapped->first)) return std::nullopt;
        return std::chrono::duration<double>(mapped->second - start).count();
    };
    std::vector<double> millis;
    if (!session()) state.SkipWithError(qPrintable(QStringLiteral("no panel: ") + home.log().right(400)));
    for (auto _ : state) {
        const auto seconds = session();
        if (!seconds) {
            state.SkipWithError(qPrintable(QStringLiteral("no panel: ") + home.log().right(400)));
            break;
        }
        millis.push_back(*seconds * 1000);
        state.SetIterationTime(*seconds);
    }
    velmor.terminate();
    if (!velmor.waitForFinished(5000)) velmor.kill();
    if (!millis.empty()) {
        std::sort(millis.begin(), millis.end());
        state.counters["median_ms"] = millis[millis.size() / 2];
    }
    state.counters["windows"] = double(world.shown());
}
BENCHMARK(BM_X11PressToPanelMapped)->Arg(3)->Arg(30)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
