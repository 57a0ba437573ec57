// The velmor program as a user meets it on the X11 desktop, timed from outside: a watcher on a
// connection of its own presses Super+Tab through XTEST, times the server's map of velmor's panel,
// then reads the panel's part of the screen until the release to find the first picture equal to the
// last one (the final pixels: without a compositing manager the fade does not show, so that is when
// the pictures are in place), timed as the server drew it (the DAMAGE extension's report of the
// last drawing on the panel's area before the read that first showed it: a read of a large area
// takes milliseconds, the server's report does not depend on it), and reads velmor's and the X
// server's CPU time per session from /proc.
// Where the test desktop keeps its framebuffer (VELMOR_X11_FRAMEBUFFER), the pixels are the screen
// as the user sees it, read from there: with a compositing manager the panel fades in, and "half" is
// the first picture of the panel's area that differs from the screen before the press by at least
// half as much as the final one does (at opacity a a pixel is a·panel + (1 − a)·beneath, so that is
// the panel at half opacity with its pictures in place); "half_drawn" is when that picture was drawn
// on the screen (by the compositing manager, or by the switcher where nothing composites), as the
// DAMAGE extension reports drawing on the root window at the server's time: a picture of a large
// area is seen only once it is read whole, some milliseconds later. Without the framebuffer the root
// window's pixels are read through the server, which match the screen only while nothing composites.
// Warm: velmor has shown the same windows once before, so their pictures are stored; cold: each
// session is velmor's first use after it started in a fresh home. Over 3 and 30 ordinary 80 × 24
// xterms; on two monitors (a 3840 × 1080 desktop of its own that xrandr splits), with the pointer on
// either, where the panel opens; at scale, over 100 and 300 light windows of 10 and 20 apps on four
// desktops. Beside alttab
// (when it is installed; tools/x11/beside-alttab.sh), both switchers take turns on the same desktop
// and the ratios are counters. Skipped without an X11 display with an EWMH window manager
// (tools/x11/test-desktop.sh starts one; its exported VELMOR_XVFB_PID gives the X server's CPU).
#include "platform/x11/Atoms.h"
#include "platform/x11/Connection.h"
#include "platform/x11/KeyboardMap.h"
#include "support/OwnTestDesktop.h"
#include "support/ScreenFramebuffer.h"
#include "support/VelmorChildHome.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryFile>

#include <xcb/damage.h>
#include <xcb/res.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace velmor;

using Clock = std::chrono::steady_clock;

double millisBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Processes started here that end with this object.
class Children {
public:
    Children() = default;
    ~Children()
    {
        for (auto& process : processes) {
            process->kill();
            process->waitForFinished(2000);
        }
    }
    Children(const Children&) = delete;
    Children& operator=(const Children&) = delete;

    QProcess& start(const QString& program, const QStringList& arguments)
    {
        auto process = std::make_unique<QProcess>();
        process->setProgram(program);
        process->setArguments(arguments);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        process->start();
        processes.push_back(std::move(process));
        return *processes.back();
    }

private:
    std::vector<std::unique_ptr<QProcess>> processes;
};

// CPU time (user and system, every thread, those ended included) and resident size of a process.
struct ProcessUse {
    double cpuMillis = 0;
    double residentMB = 0;
    // The main thread's voluntary context switches: each time its loop waited and was woken.
    int64_t mainWakeups = 0;
};

ProcessUse processUse(int64_t pid)
{
    ProcessUse use;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        // The fields after the command's closing parenthesis: state is the 3rd, utime the 14th.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12) {
            const double tick = 1000.0 / double(sysconf(_SC_CLK_TCK));
            use.cpuMillis = (fields[11].toDouble() + fields[12].toDouble()) * tick;
        }
    }
    // The process's status speaks of its main thread (whose id is the process's) where it counts
    // switches.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:")) use.residentMB = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
            if (line.startsWith("voluntary_ctxt_switches:")) use.mainWakeups = line.mid(24).trimmed().toLongLong();
        }
    return use;
}

// The memory only this process holds (its unique set: private pages, clean and dirty), in MB.
double privateMB(int64_t pid)
{
    QFile smaps(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly)) return 0;
    double kb = 0;
    for (const QByteArray& line : smaps.readAll().split('\n'))
        if (line.startsWith("Private_Clean:") || line.startsWith("Private_Dirty:"))
            kb += line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toDouble();
    return kb / 1024.0;
}

// The system calls of a process, all its threads, from now until count(): strace -c attached to
// it. The process runs slower while traced, so nothing is timed meanwhile.
class SyscallCount {
public:
    static bool available() { return !QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty(); }

    explicit SyscallCount(int64_t pid) : pid(pid)
    {
        if (!summary.open()) return;
        tracer.setProgram(QStringLiteral("strace"));
        tracer.setArguments({QStringLiteral("-c"), QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                             summary.fileName(), QStringLiteral("-p"), QString::number(pid)});
        tracer.setStandardOutputFile(QProcess::nullDevice());
        tracer.setStandardErrorFile(QProcess::nullDevice());
        tracer.start();
        if (!tracer.waitForStarted(5000)) return;
        QElapsedTimer waited;
        waited.start();
        while (!(attached = everyThreadTraced()) && tracer.state() == QProcess::Running && waited.elapsed() < 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~SyscallCount()
    {
        if (tracer.state() != QProcess::NotRunning) {
            tracer.kill();
            tracer.waitForFinished(5000);
        }
    }
    SyscallCount(const SyscallCount&) = delete;
    SyscallCount& operator=(const SyscallCount&) = delete;

    // Detaches and reads strace's summary: its "total" line's calls.
    std::optional<double> count()
    {
        if (!attached) return std::nullopt;
        ::kill(pid_t(tracer.processId()), SIGINT);
        if (!tracer.waitForFinished(5000)) return std::nullopt;
        QFile file(summary.fileName());
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() >= 5 && fields.back() == "total") return fields[3].toDouble();
        }
        return std::nullopt;
    }

private:
    bool everyThreadTraced() const
    {
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
        const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (ids.isEmpty()) return false;
        for (const QString& id : ids) {
            QFile status(tasks.filePath(id + QStringLiteral("/status")));
            if (!status.open(QIODevice::ReadOnly)) continue; // ended meanwhile
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("TracerPid:") && line.mid(10).trimmed() == "0") return false;
        }
        return true;
    }

    int64_t pid;
    QTemporaryFile summary;
    QProcess tracer;
    bool attached = false;
};

// The X server's process: the one listening on this display's socket is not easy to find from a
// client, so the test desktop's pid is taken when it exported it, else none.
std::optional<int64_t> xServerPid()
{
    bool ok = false;
    const int64_t pid = qEnvironmentVariable("VELMOR_XVFB_PID").toLongLong(&ok);
    return ok && pid > 0 ? std::optional<int64_t>(pid) : std::nullopt;
}

// A connection of our own: XTEST key presses, every map and unmap of a top-level window, the owner
// of a window, the screen's pixels.
class Watcher {
public:
    Watcher()
    {
        auto opened = x11::Connection::open();
        error = opened.error;
        connection = std::move(opened.connection);
        if (!connection) return;
        xcb_connection_t* c = connection->raw();
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, connection->root(), XCB_CW_EVENT_MASK, &mask);
        keys = std::make_unique<x11::KeyboardMap>(c);
        auto geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, connection->root()), nullptr);
        if (geometry) screenWidth = geometry->width;
        std::free(geometry);
        xcb_flush(c);
    }
    ~Watcher() { releaseSegment(); }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    bool ok() const { return connection != nullptr; }
    QString error;

    xcb_keycode_t keycode(uint32_t symbol) const
    {
        const auto codes = keys->keycodesFor(symbol);
        return codes.empty() ? 0 : codes.front();
    }
    void fake(uint8_t type, xcb_keycode_t code)
    {
        xcb_test_fake_input(connection->raw(), type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(connection->raw());
    }
    void movePointer(int16_t x, int16_t y)
    {
        xcb_test_fake_input(connection->raw(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, connection->root(), x, y, 0);
        std::free(xcb_get_input_focus_reply(connection->raw(), xcb_get_input_focus(connection->raw()), nullptr));
    }

    // The process that made a window, through the X-Resource extension (0 when unknown).
    int64_t ownerOf(xcb_window_t window)
    {
        xcb_connection_t* c = connection->raw();
        const xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        auto* reply = xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &spec), nullptr);
        int64_t pid = 0;
        if (reply) {
            for (auto it = xcb_res_query_client_ids_ids_iterator(reply); it.rem; xcb_res_client_id_value_next(&it))
                if (it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)
                    pid = *xcb_res_client_id_value_value(it.data);
            std::free(reply);
        }
        return pid;
    }

    struct Mapped {
        xcb_window_t window = XCB_NONE;
        Clock::time_point at;
        int16_t x = 0, y = 0;
        uint16_t width = 0, height = 0;
    };
    // The next map of a window of `pid` that `wanted` accepts by its size (w, h), before `deadline`.
    std::optional<Mapped> nextMap(int64_t pid, const std::function<bool(uint16_t, uint16_t)>& wanted, Clock::time_point deadline)
    {
        std::optional<Mapped> out;
        eventsUntil(deadline, [&](const xcb_generic_event_t& event, Clock::time_point at) {
            if ((event.response_type & 0x7F) != XCB_MAP_NOTIFY) return false;
            const xcb_window_t window = reinterpret_cast<const xcb_map_notify_event_t&>(event).window;
            xcb_connection_t* c = connection->raw();
            if (!showsPixels(window)) return false;
            auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
            if (!geometry) return false;
            const Mapped seen{window, at, geometry->x, geometry->y, geometry->width, geometry->height};
            std::free(geometry);
            if (!wanted(seen.width, seen.height) || ownerOf(window) != pid) return false;
            out = seen;
            return true;
        });
        return out;
    }
    // Input-only windows (velmor's click catchers around its panel) show nothing. A window's class
    // never changes, and it is asked once: a round trip here, at a catcher mapped just ahead of the
    // panel, would leave the panel's map notice read (and timed) only after it.
    bool showsPixels(xcb_window_t window)
    {
        if (const auto known = windowShows.find(window); known != windowShows.end()) return known->second;
        xcb_connection_t* c = connection->raw();
        auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
        if (!attributes) return false; // gone already
        const bool shows = attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
        std::free(attributes);
        windowShows[window] = shows;
        return shows;
    }
    bool nextUnmap(xcb_window_t window, Clock::time_point deadline)
    {
        bool seen = false;
        eventsUntil(deadline, [&](const xcb_generic_event_t& event, Clock::time_point) {
            if ((event.response_type & 0x7F) != XCB_UNMAP_NOTIFY) return false;
            seen = reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window == window;
            return seen;
        });
        return seen;
    }

    // Whether a compositing manager owns the screen's _NET_WM_CM_S0 selection.
    bool compositing()
    {
        xcb_connection_t* c = connection->raw();
        static constexpr char kName[] = "_NET_WM_CM_S0";
        auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kName - 1, kName), nullptr);
        if (!atom) return false;
        auto* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
        std::free(atom);
        const bool owned = owner && owner->owner != XCB_NONE;
        std::free(owner);
        return owned;
    }

    // The moments the panel's area reached half of its change and its final pixels, and when the
    // picture that reached half was drawn on the screen (ms after the press).
    struct PixelTimes {
        std::optional<Clock::time_point> half;
        std::optional<double> halfDrawnMillis;
        std::optional<Clock::time_point> settled;
        // When the final picture was drawn on the screen (ms after the press), from the server's
        // report of the drawing before the read that first showed it.
        std::optional<double> finalDrawnMillis;
    };

    // One step of a fade as it went, in ms after the press: an opacity the server took for the
    // panel's window (the value); a distinct picture of the panel's area (its change from what was
    // beneath over the final picture's); a part of the panel's window that velmor drew (its rectangle
    // in the window), which a compositor then draws again on the screen; or a part of the panel's
    // area drawn on the screen (its rectangle on the screen).
    struct FadeStep {
        enum class Kind { written, shown, painted, composited };
        Kind kind = Kind::shown;
        double atMillis = 0;
        double value = 0;
        QRect part;
    };

    // Reads the screen's pixels in `area` again and again until `deadline`: the moment of the first
    // picture that equals the last one, that is when the area showed its final pixels, and with
    // `before` (the screen before the press, from the framebuffer) the moment it was half way there.
    // Each moment is also given as the server timed the drawing of that picture (the DAMAGE
    // extension's report of the last drawing on the area before the read that showed it), which
    // does not depend on how long a read of the area takes. None without the framebuffer or shared
    // memory, or when nothing could be read.
    // With VELMOR_BENCH_FRAMES naming a folder, each distinct picture is written there as it comes,
    // named by the milliseconds since `from`, to see what still changes. With `fade`, the opacities
    // written to the panel's window and the pictures' progress are noted there (framebuffer only).
    PixelTimes finalPixels(const Mapped& area, Clock::time_point from, Clock::time_point deadline,
                           const QImage& before = {}, std::vector<FadeStep>* fade = nullptr)
    {
        if (screen.isValid()) return framebufferPixels(area, from, deadline, before, fade);
        return serverPixels(area, from, deadline);
    }

    // The screen before a press, when the framebuffer can be read.
    QImage screenBefore() const { return screen.picture(); }

private:
    PixelTimes framebufferPixels(const Mapped& area, Clock::time_point from, Clock::time_point deadline,
                                 const QImage& before, std::vector<FadeStep>* fade)
    {
        const QString frames = qEnvironmentVariable("VELMOR_BENCH_FRAMES");
        const QRect rect = QRect(area.x, area.y, area.width, area.height) & screen.screen();
        const QImage beneath = before.isNull() ? QImage() : before.copy(rect);
        // The sum of the colour channels' differences from what was beneath.
        auto changeOf = [&](const QByteArray& pixels) {
            if (beneath.isNull()) return 0.0;
            double sum = 0;
            const auto* now = reinterpret_cast<const uint8_t*>(pixels.constData());
            const int rowBytes = rect.width() * 4;
            for (int y = 0; y < rect.height(); ++y) {
                const auto* was = beneath.constScanLine(y);
                for (int x = 0; x < rowBytes; x += 4)
                    for (int k = 0; k < 3; ++k) sum += std::abs(int(now[size_t(y) * rowBytes + x + k]) - int(was[x + k]));
            }
            return sum;
        };
        if (fade) watchPanel(area.window);
        const std::shared_ptr<void> unwatch(nullptr, [this](void*) { stopWatchingPanel(); });
        // Each distinct picture is kept and weighed once the reading is over: weighing one as it comes
        // would delay the next reading by as long as the area is large, and with it the moments seen.
        std::vector<std::pair<Clock::time_point, QByteArray>> distinct;
        // When the panel's area was drawn on the screen, in ms after the press: a picture of a large
        // area is seen only once it is read whole, milliseconds after it was drawn.
        std::vector<double> drawn;
        QByteArray current;
        while (Clock::now() < deadline) {
            if (!screen.read(rect, current)) return {};
            const auto at = Clock::now();
            if (distinct.empty() || current != distinct.back().second) {
                distinct.emplace_back(at, current);
                if (!frames.isEmpty())
                    QImage(reinterpret_cast<const uchar*>(current.constData()), rect.width(), rect.height(),
                           rect.width() * 4, QImage::Format_RGB32)
                        .save(QStringLiteral("%1/%2.png").arg(frames).arg(millisBetween(from, at), 7, 'f', 1, QLatin1Char('0')));
            }
            notePanel(area.window, rect, from, drawn, fade);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        PixelTimes times;
        if (distinct.empty()) return times;
        times.settled = distinct.back().first;
        times.finalDrawnMillis = lastDrawnBy(drawn, millisBetween(from, *times.settled));
        const double full = changeOf(distinct.back().second);
        for (const auto& [at, pixels] : distinct) {
            const double change = full > 0 ? changeOf(pixels) : 0;
            if (fade) fade->push_back({FadeStep::Kind::shown, millisBetween(from, at), full > 0 ? change / full : 0, {}});
            if (full > 0 && !times.half && 2 * change >= full) {
                times.half = at;
                times.halfDrawnMillis = lastDrawnBy(drawn, millisBetween(from, at));
            }
        }
        return times;
    }

    // The last drawing on the area (ms after the press) no later than `seen`, when a picture read
    // whole then showed what it drew: that is when the picture was on the screen.
    static std::optional<double> lastDrawnBy(const std::vector<double>& drawn, double seen)
    {
        std::optional<double> last;
        for (double t : drawn)
            if (t <= seen && (!last || t > *last)) last = t;
        return last;
    }

public:
    // Each rectangle drawn on the screen (on the root window or a window in it) comes to this
    // connection from now on, through the DAMAGE extension where the server has it, until
    // stopWatchingScreen(): started before a press, so that no drawing of the session is missed.
    void watchScreen()
    {
        xcb_connection_t* c = connection->raw();
        if (damageEvent < 0) {
            const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_damage_id);
            auto* version = extension && extension->present
                                ? xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr)
                                : nullptr;
            damageEvent = version ? extension->first_event + XCB_DAMAGE_NOTIFY : 0;
            std::free(version);
        }
        creationReports.clear();
        if (damageEvent > 0 && screenDamage == XCB_NONE) {
            screenDamage = xcb_generate_id(c);
            creationReports[screenDamage] =
                xcb_damage_create(c, screenDamage, connection->root(), XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES).sequence;
        }
        xcb_flush(c);
    }
    void stopWatchingScreen()
    {
        stopWatchingPanel();
        if (screenDamage != XCB_NONE) xcb_damage_destroy(connection->raw(), std::exchange(screenDamage, XCB_NONE));
        xcb_flush(connection->raw());
    }

private:
    // With the screen watched, the property changes of the panel's window and each rectangle drawn
    // into it come to this connection from now on too.
    void watchPanel(xcb_window_t window)
    {
        xcb_connection_t* c = connection->raw();
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
        if (damageEvent > 0) {
            damage = xcb_generate_id(c);
            creationReports[damage] = xcb_damage_create(c, damage, window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES).sequence;
        }
        xcb_flush(c);
    }
    void stopWatchingPanel()
    {
        if (damage != XCB_NONE) xcb_damage_destroy(connection->raw(), std::exchange(damage, XCB_NONE));
        xcb_flush(connection->raw());
    }

    // The server reports a drawable's whole area as drawn as it makes a damage object for it, while
    // it runs that request: the first report of a watch that covers the whole drawable and comes
    // from that request is this, no drawing, and a fade's trace leaves it out (it would show a
    // redraw of the whole screen and of the panel's window in every session).
    bool isCreationReport(const xcb_damage_notify_event_t& damaged)
    {
        const auto created = creationReports.find(damaged.damage);
        if (created == creationReports.end()) return false;
        const bool report = uint16_t(created->second) == damaged.sequence && damaged.area.x == 0 && damaged.area.y == 0 &&
                            damaged.area.width == damaged.geometry.width && damaged.area.height == damaged.geometry.height;
        creationReports.erase(created);
        return report;
    }

    // What came meanwhile, at the server's time of each (its clock is the monotonic one, in ms, as
    // steady_clock's): the drawings on the screen over `area` into `drawn`, and with `fade` those
    // too, the opacity changes of `window` (with the value the window has as it is read) and the
    // rectangles drawn into it.
    void notePanel(xcb_window_t window, const QRect& area, Clock::time_point from, std::vector<double>& drawn,
                   std::vector<FadeStep>* fade)
    {
        xcb_connection_t* c = connection->raw();
        if (opacityAtom == XCB_NONE) {
            static constexpr char kName[] = "_NET_WM_WINDOW_OPACITY";
            auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kName - 1, kName), nullptr);
            if (atom) opacityAtom = atom->atom;
            std::free(atom);
        }
        const double fromMillis = std::chrono::duration<double, std::milli>(from.time_since_epoch()).count();
        // The server's 32-bit ms count wraps; the press is within the last few seconds.
        auto sincePress = [&](xcb_timestamp_t time) {
            return double(uint32_t(time - uint32_t(int64_t(fromMillis)))) - (fromMillis - double(int64_t(fromMillis)));
        };
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(*event);
            if (damageEvent > 0 && (event->response_type & 0x7F) == damageEvent) {
                const auto& damaged = reinterpret_cast<const xcb_damage_notify_event_t&>(*event);
                const QRect part(damaged.area.x, damaged.area.y, damaged.area.width, damaged.area.height);
                const double at = sincePress(damaged.timestamp);
                if (isCreationReport(damaged)) {
                    // no drawing
                } else if (damaged.damage == damage && fade) {
                    fade->push_back({FadeStep::Kind::painted, at, 0, part});
                } else if (damaged.damage == screenDamage && part.intersects(area)) {
                    drawn.push_back(at);
                    if (fade) fade->push_back({FadeStep::Kind::composited, at, 0, part});
                }
            } else if (fade && (event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY && notify.window == window &&
                       notify.atom == opacityAtom) {
                const double at = sincePress(notify.time);
                double value = 1;
                auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, opacityAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
                if (reply && xcb_get_property_value_length(reply) == 4)
                    value = double(*static_cast<const uint32_t*>(xcb_get_property_value(reply))) / 0xffffffffu;
                std::free(reply);
                fade->push_back({FadeStep::Kind::written, at, value, {}});
            }
            std::free(event);
        }
    }

    xcb_atom_t opacityAtom = XCB_NONE;
    int damageEvent = -1; // the DAMAGE extension's notify event, 0 without it; -1 until asked
    uint32_t damage = XCB_NONE;
    uint32_t screenDamage = XCB_NONE;
    std::map<uint32_t, unsigned> creationReports; // a watch's damage object → its create request's sequence

    PixelTimes serverPixels(const Mapped& area, Clock::time_point from, Clock::time_point deadline)
    {
        const QString frames = qEnvironmentVariable("VELMOR_BENCH_FRAMES");
        const int width = std::min<int>(area.width, std::max(0, int(screenWidth) - area.x));
        const size_t bytes = size_t(std::max(0, width)) * area.height * 4;
        if (bytes == 0 || !reserve(bytes)) return {};
        xcb_connection_t* c = connection->raw();
        std::vector<double> drawn;
        std::vector<uint8_t> last;
        PixelTimes times;
        while (Clock::now() < deadline) {
            auto* reply = xcb_shm_get_image_reply(
                c, xcb_shm_get_image(c, connection->root(), area.x, area.y, uint16_t(width), area.height, ~0u,
                                     XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
                nullptr);
            const auto at = Clock::now();
            if (!reply) return {};
            std::free(reply);
            notePanel(area.window, QRect(area.x, area.y, width, area.height), from, drawn, nullptr);
            if (last.empty() || std::memcmp(last.data(), memory, bytes) != 0) {
                last.assign(memory, memory + bytes);
                times.settled = at;
                if (!frames.isEmpty())
                    QImage(last.data(), width, area.height, width * 4, QImage::Format_RGB32)
                        .save(QStringLiteral("%1/%2.png").arg(frames).arg(millisBetween(from, at), 7, 'f', 1, QLatin1Char('0')));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (times.settled) times.finalDrawnMillis = lastDrawnBy(drawn, millisBetween(from, *times.settled));
        return times;
    }

public:
    // Drains what came meanwhile.
    void drain()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection->raw())) std::free(event);
    }

    std::unique_ptr<x11::Connection> connection;
    uint16_t screenWidth = 0;
    // The test desktop's framebuffer: the screen as the user sees it.
    const test::ScreenFramebuffer screen = test::ScreenFramebuffer::fromEnvironment();

private:
    // Hands each event to `take` with the moment it was read, until it returns true or the deadline.
    void eventsUntil(Clock::time_point deadline,
                     const std::function<bool(const xcb_generic_event_t&, Clock::time_point)>& take)
    {
        xcb_connection_t* c = connection->raw();
        while (Clock::now() < deadline) {
            xcb_generic_event_t* event = xcb_poll_for_event(c);
            if (!event) {
                pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
                poll(&fd, 1, 5);
                continue;
            }
            const auto at = Clock::now();
            // A window's number may be given again to a new window.
            if ((event->response_type & 0x7F) == XCB_DESTROY_NOTIFY)
                windowShows.erase(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
            const bool done = take(*event, at);
            std::free(event);
            if (done) return;
        }
    }

    bool reserve(size_t bytes)
    {
        if (memory && capacity >= bytes) return true;
        releaseSegment();
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0) return false;
        void* attached = shmat(id, nullptr, 0);
        if (attached == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            return false;
        }
        segment = xcb_generate_id(connection->raw());
        auto* error = xcb_request_check(connection->raw(), xcb_shm_attach_checked(connection->raw(), segment, uint32_t(id), 0));
        shmctl(id, IPC_RMID, nullptr);
        if (error) {
            std::free(error);
            shmdt(attached);
            return false;
        }
        memory = static_cast<uint8_t*>(attached);
        capacity = bytes;
        return true;
    }
    void releaseSegment()
    {
        if (!memory) return;
        xcb_shm_detach(connection->raw(), segment);
        xcb_flush(connection->raw());
        shmdt(memory);
        memory = nullptr;
        capacity = 0;
    }

    std::unique_ptr<x11::KeyboardMap> keys;
    std::map<xcb_window_t, bool> windowShows; // whether a window shows pixels, by its number
    uint8_t* memory = nullptr;
    size_t capacity = 0;
    uint32_t segment = 0;
};

// The managed windows the window manager lists whose owner `accepts`.
int listedWindows(Watcher& watcher, const std::function<bool(int64_t pid)>& accepts)
{
    x11::Connection& c = *watcher.connection;
    const auto list = c.property(c.requestProperty(c.root(), c.atom(x11::Atom::netClientList), XCB_ATOM_WINDOW)).cardinals();
    int n = 0;
    for (uint32_t window : list) n += accepts(watcher.ownerOf(window));
    return n;
}

constexpr uint32_t kSuperL = 0xffeb, kControlL = 0xffe3, kTab = 0xff09;
// How long a session holds the modifier: past the fade and the pictures' upgrade.
constexpr auto kHold = std::chrono::milliseconds(700);
// After the release, until the switcher's work of the session is done.
constexpr auto kSettle = std::chrono::milliseconds(150);
constexpr auto kMapLimit = std::chrono::seconds(5);

// A switcher run as a child: how it starts, when it is ready, its chord, which of its windows is
// the switcher's.
class Switcher {
public:
    virtual ~Switcher() { stop(); }
    virtual QString name() const = 0;
    // Starts it afresh (ends a running one first); false with the reason in `error`.
    virtual bool start() = 0;
    virtual bool isPanel(uint16_t width, uint16_t height) const = 0;
    int64_t pid() const { return process ? process->processId() : 0; }
    uint32_t modifier = kSuperL;
    QString error;

protected:
    void stop()
    {
        if (!process) return;
        process->terminate();
        if (!process->waitForFinished(5000)) process->kill();
        process.reset();
    }
    std::unique_ptr<QProcess> process;
};

// velmor --desktop=x11 in a home of its own, fresh at every start: no picture stored from before.
class Velmor final : public Switcher {
public:
    ~Velmor() override { stop(); } // before its home goes
    QString name() const override { return QStringLiteral("velmor"); }
    // Not the page dots or the title under it.
    bool isPanel(uint16_t width, uint16_t height) const override { return width > 100 && height > 100; }

    bool start() override
    {
        stop();
        home = std::make_unique<test::VelmorChildHome>();
        process = std::make_unique<QProcess>();
        home->start(*process, program());
        process->waitForStarted(5000);
        QElapsedTimer started;
        started.start();
        while (!home->log().contains(test::VelmorChildHome::kHotKeysDoneLine) && process->state() == QProcess::Running &&
               started.elapsed() < 20000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (home->log().contains(QStringLiteral("全 App 组合键注册成功"))) return true;
        error = QStringLiteral("velmor did not take Super+Tab: ") + home->log().right(400);
        return false;
    }
    QString log() const { return home ? home->log().right(400) : QString(); }

private:
    // This build's velmor, or the one VELMOR_BENCH_PROGRAM names (an earlier build, to compare).
    static QString program()
    {
        const QString other = qEnvironmentVariable("VELMOR_BENCH_PROGRAM");
        return other.isEmpty() ? QStringLiteral(VELMOR_PROGRAM) : other;
    }
    std::unique_ptr<test::VelmorChildHome> home;
};

// alttab with its defaults (window previews, the window manager's list) but on Ctrl+Tab, since the
// window manager keeps Alt+Tab for itself; ready once it holds its key: a grab of the same chord is
// refused.
class Alttab final : public Switcher {
public:
    explicit Alttab(Watcher& watcher) : watcher(watcher) { modifier = kControlL; }
    QString name() const override { return QStringLiteral("alttab"); }
    bool isPanel(uint16_t, uint16_t) const override { return true; }
    static bool installed() { return !QStandardPaths::findExecutable(QStringLiteral("alttab")).isEmpty(); }

    bool start() override
    {
        // The readiness probe grabs the chord for one round trip; alttab exits (or runs on without
        // its key) when its own grab falls into that moment, so such a start is made again. Each
        // start is left alone a little longer before the first probe, and probed less often, so
        // that on a loaded machine, where round trips are long, a collision gets rarer each time.
        for (int attempt = 0; attempt < 6; ++attempt) {
            stop();
            process = std::make_unique<QProcess>();
            process->setProgram(QStringLiteral("alttab"));
            process->setArguments({QStringLiteral("-mk"), QStringLiteral("Control_L")});
            process->setStandardOutputFile(QProcess::nullDevice());
            process->setStandardErrorFile(QProcess::nullDevice());
            process->start();
            process->waitForStarted(5000);
            QElapsedTimer started;
            started.start();
            const auto quiet = std::chrono::milliseconds(150 * (attempt + 1));
            while (process->state() == QProcess::Running && started.elapsed() < quiet.count())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            while (process->state() == QProcess::Running && started.elapsed() < 10000) {
                if (holdsItsChord()) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(20 * (attempt + 1)));
            }
        }
        error = QStringLiteral("alttab did not take Ctrl+Tab");
        return false;
    }

private:
    bool holdsItsChord()
    {
        xcb_connection_t* c = watcher.connection->raw();
        const xcb_keycode_t tab = watcher.keycode(kTab);
        const auto cookie = xcb_grab_key_checked(c, 0, watcher.connection->root(), XCB_MOD_MASK_CONTROL, tab,
                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (auto* refused = xcb_request_check(c, cookie)) {
            std::free(refused);
            return true;
        }
        xcb_ungrab_key(c, tab, watcher.connection->root(), XCB_MOD_MASK_CONTROL);
        xcb_flush(c);
        return false;
    }
    Watcher& watcher;
};

// One session's figures.
struct Session {
    double mappedMillis = 0;
    int mappedCentreX = 0;                 // the panel's middle as mapped, in root coordinates
    std::optional<double> halfMillis;      // read in sessions that watch the framebuffer's pixels
    std::optional<double> halfDrawnMillis; // the same, as it was drawn on the screen
    std::optional<double> finalMillis;     // the same, the final pixels
    double switcherCpuMillis = 0;          // from the press until the session's work is done
    std::optional<double> serverCpuMillis; // the same for the X server, when its pid is known
    double mainWakeups = 0;                // the switcher's main loop, the same
};

// Why the last session in runSession() failed.
QString lastFailure;

// With VELMOR_BENCH_FADE_TRACE naming a file, velmor's sessions that read the pixels append their
// fade there, one line a step in ms after the press: "map", each opacity the panel's window took
// ("write", its value), each distinct picture of its area ("shown", how far it had come) and each
// rectangle velmor drew into its window ("painted", x,y w×h in the window) and each rectangle of its
// area drawn on the screen ("composited", x,y w×h on the screen). The session's line
// gives the press on the monotonic clock (ms), to lay the trace beside one velmor keeps.
void writeFadeTrace(const QString& path, const Watcher::Mapped& mapped, Clock::time_point start,
                    std::vector<Watcher::FadeStep> fade)
{
    QFile file(path);
    if (!file.open(QIODevice::Append | QIODevice::Text)) return;
    std::stable_sort(fade.begin(), fade.end(), [](const auto& a, const auto& b) { return a.atMillis < b.atMillis; });
    QByteArray text = QStringLiteral("session %1x%2 press %4\n%3 map\n")
                          .arg(mapped.width)
                          .arg(mapped.height)
                          .arg(millisBetween(start, mapped.at), 7, 'f', 1)
                          .arg(std::chrono::duration<double, std::milli>(start.time_since_epoch()).count(), 0, 'f', 3)
                          .toUtf8();
    for (const Watcher::FadeStep& step : fade) {
        const QString at = QStringLiteral("%1").arg(step.atMillis, 7, 'f', 1);
        if (step.kind == Watcher::FadeStep::Kind::painted || step.kind == Watcher::FadeStep::Kind::composited)
            text += QStringLiteral("%1 %6 %2,%3 %4x%5\n")
                        .arg(at)
                        .arg(step.part.x())
                        .arg(step.part.y())
                        .arg(step.part.width())
                        .arg(step.part.height())
                        .arg(step.kind == Watcher::FadeStep::Kind::painted ? QStringLiteral("painted") : QStringLiteral("composited"))
                        .toUtf8();
        else
            text += QStringLiteral("%1 %2 %3\n")
                        .arg(at)
                        .arg(step.kind == Watcher::FadeStep::Kind::written ? QStringLiteral("write") : QStringLiteral("shown"))
                        .arg(step.value, 0, 'f', 3)
                        .toUtf8();
    }
    file.write(text);
}

// How a session is held and watched.
struct SessionWatch {
    bool pixels = false; // the screen is read meanwhile (which costs the X server, so its CPU does not count)
    std::chrono::milliseconds hold = kHold;
    // Runs while the panel is up: from `settled` after the press (the panel's own work done) until the
    // release, to measure the idle panel.
    std::chrono::milliseconds settled{0};
    std::function<void()> whileIdle;
};

// The modifier and Tab pressed, Tab let go, the modifier held, then let go.
std::optional<Session> runSession(Watcher& watcher, Switcher& switcher, const SessionWatch& how)
{
    const int64_t pid = switcher.pid();
    const std::optional<int64_t> server = xServerPid();
    const bool pixels = how.pixels;
    const ProcessUse before = processUse(pid);
    const ProcessUse serverBefore = server ? processUse(*server) : ProcessUse{};
    const QImage screenBefore = pixels ? watcher.screenBefore() : QImage();
    if (pixels) watcher.watchScreen();
    const std::shared_ptr<void> unwatch(nullptr, [&](void*) {
        if (pixels) watcher.stopWatchingScreen();
    });
    watcher.drain();
    const xcb_keycode_t modifier = watcher.keycode(switcher.modifier), tab = watcher.keycode(kTab);
    const auto start = Clock::now();
    watcher.fake(XCB_KEY_PRESS, modifier);
    watcher.fake(XCB_KEY_PRESS, tab);
    watcher.fake(XCB_KEY_RELEASE, tab);
    const auto mapped = watcher.nextMap(pid, [&](uint16_t w, uint16_t h) { return switcher.isPanel(w, h); },
                                        start + kMapLimit);
    Watcher::PixelTimes shown;
    const QString traceFile = qEnvironmentVariable("VELMOR_BENCH_FADE_TRACE");
    std::vector<Watcher::FadeStep> fade;
    const bool tracing = !traceFile.isEmpty() && switcher.name() == QStringLiteral("velmor");
    if (mapped && pixels) shown = watcher.finalPixels(*mapped, start, start + how.hold, screenBefore, tracing ? &fade : nullptr);
    if (mapped && how.whileIdle) {
        std::this_thread::sleep_until(start + how.settled);
        how.whileIdle();
    }
    std::this_thread::sleep_until(start + how.hold);
    if (mapped && tracing && !fade.empty()) writeFadeTrace(traceFile, *mapped, start, fade);
    watcher.fake(XCB_KEY_RELEASE, modifier);
    if (!mapped) {
        lastFailure = QStringLiteral("no panel mapped within %1 s of the press").arg(kMapLimit.count());
        return std::nullopt;
    }
    if (!watcher.nextUnmap(mapped->window, Clock::now() + kMapLimit)) {
        lastFailure = QStringLiteral("the panel (%1 × %2) stayed mapped %3 s after the release")
                          .arg(mapped->width)
                          .arg(mapped->height)
                          .arg(kMapLimit.count());
        return std::nullopt;
    }
    std::this_thread::sleep_for(kSettle);
    Session out;
    out.mappedMillis = millisBetween(start, mapped->at);
    out.mappedCentreX = mapped->x + mapped->width / 2;
    if (shown.finalDrawnMillis) out.finalMillis = shown.finalDrawnMillis;
    else if (shown.settled) out.finalMillis = millisBetween(start, *shown.settled);
    if (shown.half) out.halfMillis = millisBetween(start, *shown.half);
    out.halfDrawnMillis = shown.halfDrawnMillis;
    const ProcessUse after = processUse(pid);
    out.switcherCpuMillis = after.cpuMillis - before.cpuMillis;
    out.mainWakeups = double(after.mainWakeups - before.mainWakeups);
    if (server) out.serverCpuMillis = processUse(*server).cpuMillis - serverBefore.cpuMillis;
    return out;
}

std::optional<Session> runSession(Watcher& watcher, Switcher& switcher, bool pixels)
{
    SessionWatch how;
    how.pixels = pixels;
    return runSession(watcher, switcher, how);
}

// The switcher's main-loop wake-ups and, where strace is installed, its system calls while its panel
// sits idle for kIdle (once its own work is done), and its system calls over one whole session.
struct IdleFigures {
    double idleWakeups = 0;
    std::optional<double> idleSyscalls;
    std::optional<double> sessionSyscalls;
};
constexpr auto kIdleSettled = std::chrono::milliseconds(1000);
constexpr auto kIdle = std::chrono::milliseconds(5000);

std::optional<IdleFigures> idleFigures(Watcher& watcher, Switcher& switcher)
{
    IdleFigures figures;
    const int64_t pid = switcher.pid();
    SessionWatch idle;
    idle.hold = kIdleSettled + kIdle;
    idle.settled = kIdleSettled;
    idle.whileIdle = [&] {
        const int64_t before = processUse(pid).mainWakeups;
        std::this_thread::sleep_for(kIdle);
        figures.idleWakeups = double(processUse(pid).mainWakeups - before);
    };
    if (!runSession(watcher, switcher, idle)) return std::nullopt;
    if (!SyscallCount::available()) return figures;
    idle.whileIdle = [&] {
        SyscallCount calls(pid);
        std::this_thread::sleep_for(kIdle);
        figures.idleSyscalls = calls.count();
    };
    if (!runSession(watcher, switcher, idle)) return std::nullopt;
    std::optional<SyscallCount> calls(std::in_place, pid);
    if (!runSession(watcher, switcher, false)) return std::nullopt;
    figures.sessionSyscalls = calls->count();
    return figures;
}

// A benchmark's sessions of one switcher, summed up.
struct Figures {
    std::vector<double> mapped, half, halfDrawn, final, cpu, serverCpu, wakeups;
    void add(const Session& s, bool pixels)
    {
        mapped.push_back(s.mappedMillis);
        if (s.halfMillis) half.push_back(*s.halfMillis);
        if (s.halfDrawnMillis) halfDrawn.push_back(*s.halfDrawnMillis);
        if (s.finalMillis) final.push_back(*s.finalMillis);
        if (pixels) return;
        cpu.push_back(s.switcherCpuMillis);
        wakeups.push_back(s.mainWakeups);
        if (s.serverCpuMillis) serverCpu.push_back(*s.serverCpuMillis);
    }
    static double mean(const std::vector<double>& v)
    {
        double sum = 0;
        for (double x : v) sum += x;
        return v.empty() ? 0 : sum / double(v.size());
    }
    // Counters under `prefix`: medians of the times, CPU per session as a mean (the clock ticks are
    // 10 ms, a mean of many sessions resolves below that).
    void report(benchmark::State& state, const std::string& prefix) const
    {
        state.counters[prefix + "mapped_ms"] = median(mapped);
        if (!half.empty()) state.counters[prefix + "half_ms"] = median(half);
        if (!halfDrawn.empty()) state.counters[prefix + "half_drawn_ms"] = median(halfDrawn);
        if (!final.empty()) state.counters[prefix + "final_ms"] = median(final);
        state.counters[prefix + "cpu_ms"] = mean(cpu);
        state.counters[prefix + "wakeups"] = median(wakeups);
        if (!serverCpu.empty()) state.counters[prefix + "xserver_cpu_ms"] = mean(serverCpu);
    }
};

// A desktop of xterms with a watcher, or why there is none.
struct Desktop {
    Watcher watcher;
    Children children;
    std::vector<int64_t> pids;
    QString error;

    bool waitListed(int count)
    {
        QElapsedTimer waited;
        waited.start();
        auto ours = [this](int64_t pid) { return std::find(pids.begin(), pids.end(), pid) != pids.end(); };
        int listed = 0;
        while ((listed = listedWindows(watcher, ours)) < count && waited.elapsed() < 30000)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (listed < count) error = QStringLiteral("the window manager shows %1 of %2 windows").arg(listed).arg(count);
        return listed >= count;
    }
};

std::unique_ptr<Desktop> xtermDesktop(int count)
{
    auto desktop = std::make_unique<Desktop>();
    if (qEnvironmentVariableIsEmpty("DISPLAY")) desktop->error = QStringLiteral("no X11 display");
    else if (!desktop->watcher.ok()) desktop->error = desktop->watcher.error;
    if (!desktop->error.isEmpty()) return desktop;
    for (int i = 0; i < count; ++i) {
        QProcess& xterm = desktop->children.start(
            QStringLiteral("xterm"), {QStringLiteral("-T"), QStringLiteral("velmor bench xterm %1").arg(i + 1),
                                      QStringLiteral("-geometry"), QStringLiteral("80x24+%1+%2").arg(45 * i).arg(22 * i),
                                      QStringLiteral("-e"), QStringLiteral("sleep"), QStringLiteral("600")});
        xterm.waitForStarted(5000);
        desktop->pids.push_back(xterm.processId());
    }
    desktop->waitListed(count);
    return desktop;
}

constexpr int kSessions = 20;

// Arg 0: xterms; arg 1: 0 warm, 1 cold. The time is the press → mapped.
void BM_X11PressToPanel(benchmark::State& state)
{
    const int count = int(state.range(0));
    const bool cold = state.range(1) == 1;
    auto desktop = xtermDesktop(count);
    if (!desktop->error.isEmpty()) return state.SkipWithError(qPrintable(QStringLiteral("skipped: ") + desktop->error));
    Velmor velmor;
    if (!velmor.start()) return state.SkipWithError(qPrintable(velmor.error));
    // Warm: one session first stores every picture.
    if (!cold && !runSession(desktop->watcher, velmor, false))
        return state.SkipWithError(qPrintable(QStringLiteral("no panel (") + lastFailure + QStringLiteral("): ") + velmor.log()));
    Figures figures;
    int session = 0;
    for (auto _ : state) {
        const bool pixels = session++ % 2 == 1;
        if (cold && session > 1 && !velmor.start()) return state.SkipWithError(qPrintable(velmor.error));
        const auto seen = runSession(desktop->watcher, velmor, pixels);
        if (!seen) return state.SkipWithError(qPrintable(QStringLiteral("no panel (") + lastFailure + QStringLiteral("): ") + velmor.log()));
        figures.add(*seen, pixels);
        state.SetIterationTime(seen->mappedMillis / 1000);
    }
    figures.report(state, "");
    if (!cold) {
        state.counters["rss_mb"] = processUse(velmor.pid()).residentMB;
        state.counters["uss_mb"] = privateMB(velmor.pid());
    }
    state.counters["windows"] = count;
    state.counters["compositing"] = desktop->watcher.compositing() ? 1 : 0;
}
BENCHMARK(BM_X11PressToPanel)
    ->ArgsProduct({{3, 30}, {0, 1}})
    ->ArgNames({"xterms", "cold"})
    ->UseManualTime()
    ->Iterations(2 * kSessions)
    ->Unit(benchmark::kMillisecond);

// Two monitors, warm, 30 xterms on the left one; arg 0: the monitor the pointer is on (0 left and
// primary, 1 right), where the panel opens. The time is the press → mapped.
void BM_X11PressToPanelOnMonitor(benchmark::State& state)
{
    const int monitor = int(state.range(0));
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return state.SkipWithError("skipped: no X11 display");
    // Started as the shared desktop was: with or without a compositing manager.
    test::OwnTestDesktop monitors(QStringLiteral(VELMOR_TEST_DESKTOP), {QStringLiteral("VELMOR_X11_SCREEN=3840x1080x24")});
    if (!monitors.started()) return state.SkipWithError(qPrintable(QStringLiteral("skipped: ") + monitors.error()));
    if (const QString unsplit = test::OwnTestDesktop::splitIntoTwoMonitors(); !unsplit.isEmpty())
        return state.SkipWithError(qPrintable(QStringLiteral("skipped: ") + unsplit));
    auto desktop = xtermDesktop(30);
    if (!desktop->error.isEmpty()) return state.SkipWithError(qPrintable(QStringLiteral("skipped: ") + desktop->error));
    desktop->watcher.movePointer(int16_t(1920 * monitor + 960), 1000);
    Velmor velmor;
    if (!velmor.start()) return state.SkipWithError(qPrintable(velmor.error));
    if (!runSession(desktop->watcher, velmor, false))
        return state.SkipWithError(qPrintable(QStringLiteral("no panel (") + lastFailure + QStringLiteral("): ") + velmor.log()));
    Figures figures;
    for (auto _ : state) {
        const auto seen = runSession(desktop->watcher, velmor, false);
        if (!seen) return state.SkipWithError(qPrintable(QStringLiteral("no panel (") + lastFailure + QStringLiteral("): ") + velmor.log()));
        if (seen->mappedCentreX / 1920 != monitor)
            return state.SkipWithError(qPrintable(QStringLiteral("the panel opened on the other monitor (x %1)").arg(seen->mappedCentreX)));
        figures.add(*seen, false);
        state.SetIterationTime(seen->mappedMillis / 1000);
    }
    figures.report(state, "");
    state.counters["monitor"] = monitor;
}
BENCHMARK(BM_X11PressToPanelOnMonitor)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"monitor"})
    ->UseManualTime()
    ->Iterations(2 * kSessions)
    ->Unit(benchmark::kMillisecond);

// Arg 0: windows, arg 1: apps (one fixture process each, its windows spread over four desktops).
// Ten panels, the resident size, ten more and the resident size again.
void BM_X11PanelAtScale(benchmark::State& state)
{
    const int windows = int(state.range(0)), apps = int(state.range(1));
    auto desktop = std::make_unique<Desktop>();
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return state.SkipWithError("skipped: no X11 display");
    if (!desktop->watcher.ok()) return state.SkipWithError(qPrintable(QStringLiteral("skipped: ") + desktop->watcher.error));
    x11::Connection& c = *desktop->watcher.connection;
    c.sendToWindowManager(c.root(), x11::Atom::netNumberOfDesktops, {4, 0, 0, 0, 0});
    for (int a = 0; a < apps; ++a) {
        const int mine = windows / apps + (a < windows % apps ? 1 : 0);
        QProcess& app = desktop->children.start(QStringLiteral(VELMOR_X11_FIXTURE),
                                                {QString::number(mine), QStringLiteral("Light %1").arg(a + 1)});
        app.waitForStarted(5000);
        desktop->pids.push_back(app.processId());
    }
    if (!desktop->waitListed(windows)) return state.SkipWithError(qPrintable(QStringLiteral("skipped: ") + desktop->error));
    // Every fourth window on each desktop.
    const auto list = c.property(c.requestProperty(c.root(), c.atom(x11::Atom::netClientList), XCB_ATOM_WINDOW)).cardinals();
    for (size_t i = 0; i < list.size(); ++i)
        c.sendToWindowManager(list[i], x11::Atom::netWmDesktop, {uint32_t(i % 4), 2, 0, 0, 0});
    c.flush();
    Velmor velmor;
    if (!velmor.start()) return state.SkipWithError(qPrintable(velmor.error));
    if (!runSession(desktop->watcher, velmor, false))
        return state.SkipWithError(qPrintable(QStringLiteral("no panel (") + lastFailure + QStringLiteral("): ") + velmor.log()));
    Figures figures;
    int session = 0;
    double afterTen = 0;
    for (auto _ : state) {
        const auto seen = runSession(desktop->watcher, velmor, false);
        if (!seen) return state.SkipWithError(qPrintable(QStringLiteral("no panel (") + lastFailure + QStringLiteral("): ") + velmor.log()));
        figures.add(*seen, false);
        state.SetIterationTime(seen->mappedMillis / 1000);
        if (++session == 10) afterTen = processUse(velmor.pid()).residentMB;
    }
    state.counters["mapped_ms"] = median(figures.mapped);
    state.counters["cpu_ms"] = Figures::mean(figures.cpu);
    state.counters["rss_after_10_mb"] = afterTen;
    state.counters["rss_after_20_mb"] = processUse(velmor.pid()).residentMB;
}
BENCHMARK(BM_X11PanelAtScale)
    ->Args({100, 10})
    ->Args({300, 20})
    ->ArgNames({"windows", "apps"})
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// velmor and alttab over the same xterms, taking turns session by session (one watching the pixels,
// one not, each round), then each one's idle panel and system calls, then its first use after a
// fresh start, five times. Counters per switcher and velmor's figure over alttab's as "ratio_…".
// Skipped unless alttab is installed.
void BM_X11BesideAlttab(benchmark::State& state)
{
    if (!Alttab::installed()) return state.SkipWithError("skipped: alttab is not installed (tools/x11/beside-alttab.sh)");
    const int count = int(state.range(0));
    auto desktop = xtermDesktop(count);
    if (!desktop->error.isEmpty()) return state.SkipWithError(qPrintable(QStringLiteral("skipped: ") + desktop->error));
    Velmor velmor;
    Alttab alttab(desktop->watcher);
    Switcher* switchers[] = {&velmor, &alttab};
    std::map<Switcher*, ProcessUse> firstMemory;
    std::map<Switcher*, double> firstPrivate;
    for (Switcher* s : switchers) {
        if (!s->start() || !runSession(desktop->watcher, *s, false))
            return state.SkipWithError(qPrintable(s->name() + QStringLiteral(": no panel ") + s->error));
        firstMemory[s] = processUse(s->pid());
        firstPrivate[s] = privateMB(s->pid());
    }
    std::map<Switcher*, Figures> figures;
    for (auto _ : state) {
        double mapped = 0;
        for (bool pixels : {true, false})
            for (Switcher* s : switchers) {
                const auto seen = runSession(desktop->watcher, *s, pixels);
                if (!seen) return state.SkipWithError(qPrintable(s->name() + QStringLiteral(": no panel (") + lastFailure + QStringLiteral(")")));
                figures[s].add(*seen, pixels);
                if (s == &velmor && !pixels) mapped = seen->mappedMillis;
            }
        state.SetIterationTime(mapped / 1000);
    }
    std::map<Switcher*, double> resident, unique;
    for (Switcher* s : switchers) {
        resident[s] = processUse(s->pid()).residentMB;
        unique[s] = privateMB(s->pid());
    }
    std::map<Switcher*, IdleFigures> idle;
    for (Switcher* s : switchers) {
        const auto seen = idleFigures(desktop->watcher, *s);
        if (!seen) return state.SkipWithError(qPrintable(s->name() + QStringLiteral(": no idle panel (") + lastFailure + QStringLiteral(")")));
        idle[s] = *seen;
    }
    std::map<Switcher*, std::vector<double>> firstUse;
    for (int round = 0; round < 5; ++round)
        for (Switcher* s : switchers) {
            if (!s->start()) return state.SkipWithError(qPrintable(s->error));
            const auto seen = runSession(desktop->watcher, *s, false);
            if (!seen) return state.SkipWithError(qPrintable(s->name() + QStringLiteral(": no panel at first use")));
            firstUse[s].push_back(seen->mappedMillis);
        }
    for (Switcher* s : switchers) {
        const std::string prefix = s->name().toStdString() + "_";
        figures[s].report(state, prefix);
        state.counters[prefix + "first_use_ms"] = median(firstUse[s]);
        state.counters[prefix + "rss_first_mb"] = firstMemory[s].residentMB;
        state.counters[prefix + "uss_first_mb"] = firstPrivate[s];
        state.counters[prefix + "rss_mb"] = resident[s];
        state.counters[prefix + "uss_mb"] = unique[s];
        state.counters[prefix + "idle_wakeups"] = idle[s].idleWakeups;
        if (idle[s].idleSyscalls) state.counters[prefix + "idle_syscalls"] = *idle[s].idleSyscalls;
        if (idle[s].sessionSyscalls) state.counters[prefix + "syscalls"] = *idle[s].sessionSyscalls;
    }
    auto ratio = [&](const std::string& name, double velmorValue, double alttabValue) {
        state.counters["ratio_" + name] = alttabValue > 0 ? velmorValue / alttabValue : 0;
    };
    const Figures& v = figures[&velmor];
    const Figures& a = figures[&alttab];
    ratio("mapped", median(v.mapped), median(a.mapped));
    if (!v.half.empty() && !a.half.empty()) ratio("half", median(v.half), median(a.half));
    if (!v.halfDrawn.empty() && !a.halfDrawn.empty()) ratio("half_drawn", median(v.halfDrawn), median(a.halfDrawn));
    ratio("final", median(v.final), median(a.final));
    state.counters["compositing"] = desktop->watcher.compositing() ? 1 : 0;
    ratio("cpu", Figures::mean(v.cpu), Figures::mean(a.cpu));
    ratio("xserver_cpu", Figures::mean(v.serverCpu), Figures::mean(a.serverCpu));
    ratio("wakeups", median(v.wakeups), median(a.wakeups));
    ratio("first_use", median(firstUse[&velmor]), median(firstUse[&alttab]));
    ratio("rss", resident[&velmor], resident[&alttab]);
    ratio("uss", unique[&velmor], unique[&alttab]);
    ratio("idle_wakeups", idle[&velmor].idleWakeups, idle[&alttab].idleWakeups);
    if (idle[&velmor].idleSyscalls && idle[&alttab].idleSyscalls)
        ratio("idle_syscalls", *idle[&velmor].idleSyscalls, *idle[&alttab].idleSyscalls);
    if (idle[&velmor].sessionSyscalls && idle[&alttab].sessionSyscalls)
        ratio("syscalls", *idle[&velmor].sessionSyscalls, *idle[&alttab].sessionSyscalls);
}
BENCHMARK(BM_X11BesideAlttab)->Arg(3)->Arg(30)->ArgName("xterms")->UseManualTime()->Iterations(kSessions)->Unit(benchmark::kMillisecond);

} // namespace
