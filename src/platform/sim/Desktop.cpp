/*
 * Runs a simulated desktop: one World, changed by scripting calls and read or written by the
 * backends that stand behind the platform services. Construction fixes the root folder, builds the
 * backends and launches the system processes and our own app; install() then swaps the backends
 * in, and uninstall() puts the earlier ones back. A scripting call that alters the World goes
 * through change() to mutate(), which edits it under the lock, collects Effects and hands them to
 * deliver() once the lock is free. deliver() calls the change listeners, queues notifications on
 * main and schedules follow-up changes, which enter mutate() again. Simulated service calls take
 * the path of enter() for faults and cost, then recordNow() if the recorder wants them.
 */
#include "platform/sim/Desktop.h"

#include "platform/Diagnostics.h"
#include "platform/ax/Accessibility.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/events/Events.h"
#include "platform/graphics/Rendering.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/screens/Screens.h"
#include "platform/sim/AxBackend.h"
#include "platform/sim/BundleWriter.h"
#include "platform/sim/CallCatalogue.h"
#include "platform/sim/EventsBackend.h"
#include "platform/sim/RenderBackend.h"
#include "platform/sim/ScreensBackend.h"
#include "platform/sim/SystemBackend.h"
#include "platform/sim/WindowServerBackend.h"
#include "platform/sim/WindowingBackend.h"
#include "platform/sim/CaptureAccessBackend.h"
#include "platform/sim/CaptureContentBackend.h"
#include "platform/capture/ScreenCapture.h"
#include "platform/sim/GraphicsBackend.h"
#include "platform/graphics/Graphics.h"
#include "platform/capture/ScreenCaptureAccess.h"
#include "platform/screens/Windowing.h"
#include "platform/sim/WorkspaceBackend.h"
#include "platform/system/System.h"
#include "platform/windowserver/WindowServer.h"
#include "platform/workspace/Workspace.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUuid>

namespace velmor::sim {

using platform::Value;
using platform::ValueDict;

// Holds the pointers that the install calls returned, so that uninstall() can hand them back. They
// are not owned here: whoever installed those backends must keep them alive until then.
struct Desktop::Previous {
    ax::Service* ax = nullptr;
    windowserver::Service* windowServer = nullptr;
    workspace::Service* workspace = nullptr;
    screens::Service* screens = nullptr;
    system::Service* system = nullptr;
    events::Service* events = nullptr;
    screens::WindowingService* windowing = nullptr;
    capture::AccessService* captureAccess = nullptr;
    capture::ContentService* captureContent = nullptr;
    graphics::Service* graphics = nullptr;
    graphics::RenderService* render = nullptr;
};

namespace {

const QString kFinderPath = QStringLiteral("/System/Library/CoreServices/Finder.app");
const QString kDockPath = QStringLiteral("/System/Library/CoreServices/Dock.app");

QString displayUuid(uint32_t id)
{
    // A version 5 UUID is a hash of its name, so display 1 gets the same identifier in each run
    // and a script may rely on it across desktops.
    return QUuid::createUuidV5(QUuid(), QStringLiteral("velmor.sim.display.%1").arg(id))
        .toString(QUuid::WithoutBraces)
        .toUpper();
}

} // namespace

Desktop::Desktop() : Desktop(Options{}) {}

// The order matters: the root must be known before homePath() and resolvePath() give usable
// results, and the backends exist before anyone can install them. The alive handle points at this
// object and is what delayed changes check before they touch it.
Desktop::Desktop(Options opts)
    : options(std::move(opts)), alive(std::make_shared<Desktop*>(this))
{
    if (options.root.isEmpty()) {
        // QTemporaryDir deletes its folder when it is destroyed. The member is declared before the
        // backends, so it goes after them and the folder outlasts them.
        ownedRoot = std::make_unique<QTemporaryDir>();
        root = ownedRoot->path();
    } else {
        // Made absolute because resolvePath() recognises paths inside the world by comparing them
        // with this prefix.
        root = QDir(options.root).absolutePath();
    }
    // mkpath creates missing parents too, so this also makes a root folder that does not exist
    // yet.
    QDir().mkpath(homePath());

    axBackend = std::make_unique<AxBackend>(*this);
    windowServerBackend = std::make_unique<WindowServerBackend>(*this);
    workspaceBackend = std::make_unique<WorkspaceBackend>(*this);
    screensBackend = std::make_unique<ScreensBackend>(*this);
    systemBackend = std::make_unique<SystemBackend>(*this);
    eventsBackend = std::make_unique<EventsBackend>(*this);
    windowingBackend = std::make_unique<WindowingBackend>(*this);
    captureAccessBackend = std::make_unique<CaptureAccessBackend>(*this);
    captureContentBackend = std::make_unique<CaptureContentBackend>(*this);
    graphicsBackend = std::make_unique<GraphicsBackend>(*this);
    renderBackend = std::make_unique<RenderBackend>(*this);

    // The system's own processes start first; the world is their state at boot, not events.
    state.ownPid = options.ownPid;
    // The launches below write to the state directly and their effects are dropped, so nothing is
    // posted and no change listener runs. No lock is taken either, since the desktop is not shared
    // yet.
    Effects ignored;
    if (!options.bare) {
        App dock;
        dock.pid = 100;
        dock.bundleId = QStringLiteral("com.apple.dock");
        dock.name = QStringLiteral("Dock");
        // The path lands inside the world: with the root /tmp/w it becomes
        // /tmp/w/System/Library/CoreServices/Dock.app, so the machine's real Dock is not touched.
        dock.path = resolvePath(kDockPath);
        dock.policy = workspace::ActivationPolicy::accessory;
        state.launch(std::move(dock), false, ignored);
        App finder;
        finder.pid = 101;
        finder.bundleId = QStringLiteral("com.apple.finder");
        finder.name = QStringLiteral("Finder");
        finder.path = resolvePath(kFinderPath);
        // The second argument is the frontmost flag, so Finder is the app launched to the front,
        // while the Dock and our own app start behind it.
        state.launch(std::move(finder), true, ignored);
    }
    App self;
    self.pid = options.ownPid;
    self.bundleId = options.ownBundleId;
    self.name = options.ownName;
    self.path = resolvePath(QStringLiteral("/Applications/%1.app").arg(options.ownName));
    self.policy = workspace::ActivationPolicy::accessory;
    self.isSelf = true;
    state.launch(std::move(self), false, ignored);
    // Has to follow the launches, because it walks the apps that are in the state by now.
    writeSystemBundles();
    state.dock.preferencesPath = dockPreferencesPath();
}

Desktop::~Desktop()
{
    // The services must stop pointing at the backends before the members are destroyed.
    uninstall();
    // Drops the only lasting strong reference, so a change still waiting in the queue finds its
    // weak handle expired and does nothing.
    alive.reset();
}

void Desktop::writeSystemBundles()
{
    // Gives each launched app a bundle on disk at its resolved path. An app without a bundle
    // identifier still gets a bundle, with an empty identifier, but no entry in installedBundles,
    // as there is no key to file it under.
    for (const App& a : state.apps) {
        if (a.path.isEmpty()) continue;
        BundleWriter::write(a.path, {a.bundleId.value_or(QString()), a.name, {}, QStringLiteral("1.0"), false});
        if (a.bundleId) state.installedBundles[*a.bundleId] = a.path;
    }
}

void Desktop::install()
{
    // A second install would save our own backends as the previous ones, and uninstall() could
    // then no longer restore what was there before.
    if (installed) return;
    previous = std::make_unique<Previous>();
    previous->ax = ax::install(axBackend.get());
    previous->windowServer = windowserver::install(windowServerBackend.get());
    previous->workspace = workspace::install(workspaceBackend.get());
    previous->screens = screens::install(screensBackend.get());
    previous->system = system::install(systemBackend.get());
    previous->events = events::install(eventsBackend.get());
    previous->windowing = screens::installWindowing(windowingBackend.get());
    previous->captureAccess = capture::installAccess(captureAccessBackend.get());
    previous->captureContent = capture::installContent(captureContentBackend.get());
    previous->graphics = graphics::install(graphicsBackend.get());
    previous->render = graphics::installRenderService(renderBackend.get());
    installed = true;
}

// Does nothing unless installed, so the destructor can call it after an explicit uninstall.
// Desktops installed on top of one another have to be uninstalled in reverse order, because each
// one saved the backends of the one below it.
void Desktop::uninstall()
{
    if (!installed) return;
    ax::install(previous->ax);
    windowserver::install(previous->windowServer);
    workspace::install(previous->workspace);
    screens::install(previous->screens);
    system::install(previous->system);
    events::install(previous->events);
    screens::installWindowing(previous->windowing);
    capture::installAccess(previous->captureAccess);
    capture::installContent(previous->captureContent);
    graphics::install(previous->graphics);
    graphics::installRenderService(previous->render);
    previous.reset();
    installed = false;
}

// --- Calls, effects and the recorder ---

std::optional<FaultAnswer> Desktop::enter(const Call& call)
{
#ifndef NDEBUG
    // A call missing from the catalogue could not be named by a scripted fault.
    VELMOR_CHECK(CallCatalogue::kind(call.service, call.call) == CallCatalogue::Kind::faultable, );
#endif
    // One lookup gives both a cost and an optional answer. The cost is consumed even when an
    // answer is scripted, so a failing call can also be a slow one. An empty result tells the
    // caller to do the real work.
    Faults::Hit hit = faultTable.take(call.service, call.call, call.detail, call.pid, call.wid);
    if (hit.cost > 0) dispatch::consume(hit.cost);
    return hit.answer;
}

void Desktop::charge(double seconds)
{
    // Zero and negative times are ignored.
    if (seconds > 0) dispatch::consume(seconds);
}

void Desktop::recordNow(const Call& call, ValueDict args, const Value& result)
{
#ifndef NDEBUG
    VELMOR_CHECK(CallCatalogue::kind(call.service, call.call) != CallCatalogue::Kind::unknown, );
#endif
    // The time and the queue label are taken here, on the calling thread, after the work is done.
    // A call that cost 2 seconds in enter() is therefore stamped with its end, not its start.
    callRecorder.record(CallRecord{dispatch::uptime(), dispatch::currentQueueLabel(), call.service, call.call,
                                   std::move(args), result, call.read});
}

int Desktop::addChangeListener(std::function<void()> listener)
{
    std::lock_guard lock(changeListenerMutex);
    // Tokens count up from 1 and are not handed out again, so a stale token cannot remove a newer
    // listener.
    const int token = nextChangeListener++;
    changeListeners.emplace(token, std::move(listener));
    hasChangeListeners.store(true);
    return token;
}

// A delivery on another thread may already have copied the listener and can still call it after
// this returns, so whatever it captured must live that long. An unknown token is ignored.
void Desktop::removeChangeListener(int token)
{
    std::lock_guard lock(changeListenerMutex);
    changeListeners.erase(token);
    hasChangeListeners.store(!changeListeners.empty());
}

// Runs on the thread that made the change, after mutate() has released the world lock. That is
// what lets listeners and the accessibility backend read the world again without a deadlock.
void Desktop::deliver(Effects fx)
{
    // The atomic flag spares the mutex and the map copy on each change while nobody listens.
    if (hasChangeListeners.load()) {
        // Listeners are called from a copy, with the mutex released, so one may add or remove
        // listeners from inside its call. The map is sorted by token, so they run in the order
        // they were added.
        std::map<int, std::function<void()>> copy;
        {
            std::lock_guard lock(changeListenerMutex);
            copy = changeListeners;
        }
        for (auto& [token, listener] : copy) listener();
    }
    // Quiet suppresses only the announcements. Listeners have already been called, and the delayed
    // changes below are still scheduled.
    if (!quiet) {
        for (const PostedNotification& note : fx.notifications) post(note);
        for (const AxEvent& event : fx.axEvents) axBackend->post(event);
    }
    for (Effects::Later& later : fx.later) {
        // The desktop may be destroyed before the delay is over, so the closure holds the weak
        // handle and not this.
        std::weak_ptr<Desktop*> weak = alive;
        dispatch::main().asyncAfter(later.delay, [weak, change = std::move(later.change)] {
            // Going through mutate() gives the delayed change the lock, a new revision and a
            // delivery of its own, which looks at the quiet flag as it is then.
            if (auto self = weak.lock()) (*self)->mutate([&](World& w, Effects& f) { change(w, f); });
        });
    }
}

void Desktop::post(const PostedNotification& note)
{
    std::optional<Value> key;
    if (note.pid) key = Value(*note.pid);
    // Only workspace notifications that carry a pid consult the fault table; the others go out as
    // they are.
    if (note.workspace && note.pid) {
        // A scripted fault on the notification: a status drops it, none drops the application key,
        // a value stands in for the key's payload.
        Faults::Hit hit = faultTable.take(QStringLiteral("workspace"), note.name, {}, note.pid, std::nullopt);
        if (hit.answer) {
            switch (hit.answer->kind) {
            case FaultAnswer::Kind::status: return;
            case FaultAnswer::Kind::none: key.reset(); break;
            case FaultAnswer::Kind::value: key = hit.answer->value; break;
            }
        }
    }
    ValueDict userInfo;
    // Without a key the notification is still posted, with an empty user info.
    if (key) userInfo.emplace(notifications::kWorkspaceApplicationKey, *key);
    // Captures copies and not this, so a waiting notification needs nothing from the desktop when
    // it finally runs.
    auto send = [workspace = note.workspace, name = note.name, userInfo] {
        (workspace ? notifications::workspaceCenter() : notifications::defaultCenter()).post(name, {}, userInfo);
    };
    // The delay is read now, so a later setNotificationDelay() does not move notifications already
    // queued. Even with 0 the post waits for a later main turn, and the code making the change
    // finishes first.
    dispatch::main().asyncAfter(notificationDelay.load(), std::move(send));
}

// --- World building and scripting ---

Desktop& Desktop::addDisplay(const DisplaySpec& spec)
{
    return change([&](World& w, Effects& fx) {
        Display d;
        d.id = spec.id;
        // An id of 0 asks for a free one, the highest in use plus one: displays 1 and 3 give 4,
        // and an empty world gives 1.
        if (d.id == 0)
            for (const Display& x : w.displays) d.id = std::max(d.id, x.id);
        if (spec.id == 0) d.id += 1;
        // The display is refused, but the call still passes through mutate(), so the revision
        // moves and listeners run. The same holds for the other refusals in the scripting calls.
        if (w.display(d.id)) {
            platform::report(QStringLiteral("[sim] display %1 exists already").arg(d.id));
            return;
        }
        d.frame = spec.frame;
        // Unless the script says otherwise, 25 units are kept free at the top: a frame of 0, 0,
        // 1440×900 leaves a visible frame of 0, 25, 1440×875.
        d.visibleFrame = spec.visibleFrame.value_or(
            platform::ServerRect{spec.frame.x, spec.frame.y + 25, spec.frame.width, spec.frame.height - 25});
        d.scale = spec.scale;
        d.refreshRate = spec.hz;
        d.uuid = spec.uuid.isEmpty() ? displayUuid(d.id) : spec.uuid;
        w.displays.push_back(d);
        fx.defaultNote(notifications::kApplicationDidChangeScreenParameters);
    });
}

Desktop& Desktop::removeDisplay(uint32_t id)
{
    return change([&](World& w, Effects& fx) {
        auto it = std::find_if(w.displays.begin(), w.displays.end(), [id](const Display& d) { return d.id == id; });
        if (it == w.displays.end()) return;
        // Copied because erasing the display invalidates the iterator, and the list is needed for
        // both the Spaces and the windows.
        const std::vector<uint64_t> gone = it->spaces;
        w.displays.erase(it);
        for (uint64_t s : gone) w.spaces.erase(s);
        // Windows of the removed display move to the primary's current Space.
        const uint64_t refuge = w.displays.empty() ? 0 : w.displays.front().currentSpace;
        for (Window& win : w.windows) {
            // A window on Spaces 1 and 5 keeps 1 when 5 goes; one that was only on 5 ends up with
            // none and is moved on the next line.
            std::erase_if(win.spaces, [&](uint64_t s) { return std::find(gone.begin(), gone.end(), s) != gone.end(); });
            // The refuge is 0 when no display is left or the first one has no Space. The window
            // then stays without a Space, since 0 is not a Space number.
            if (win.spaces.empty() && refuge) win.spaces = {refuge};
        }
        // A main display chosen by setMainDisplay() must not go on naming a display that is gone.
        if (w.mainDisplayId == id) w.mainDisplayId.reset();
        fx.defaultNote(notifications::kApplicationDidChangeScreenParameters);
    });
}

Desktop& Desktop::setDisplayFrame(uint32_t id, platform::ServerRect frame, std::optional<platform::ServerRect> visible)
{
    return change([&](World& w, Effects& fx) {
        Display* d = w.display(id);
        // An unknown display is skipped without a report, and no notification goes out.
        if (!d) return;
        d->frame = frame;
        d->visibleFrame = visible.value_or(platform::ServerRect{frame.x, frame.y + 25, frame.width, frame.height - 25});
        fx.defaultNote(notifications::kApplicationDidChangeScreenParameters);
    });
}

Desktop& Desktop::setMainDisplay(uint32_t id)
{
    return change([&](World& w, Effects&) { w.mainDisplayId = id; });
}

Desktop& Desktop::addSpace(const SpaceSpec& spec)
{
    return change([&](World& w, Effects& fx) {
        // Display 0 means the first in the list; any other number must exist.
        Display* d = spec.display ? w.display(spec.display) : (w.displays.empty() ? nullptr : &w.displays.front());
        if (!d) {
            platform::report(QStringLiteral("[sim] a Space needs a display"));
            return;
        }
        uint64_t id = spec.id;
        // Numbered like displays, but over the Spaces of all displays, because Space ids are
        // unique in the whole world.
        if (id == 0)
            for (const auto& [existing, s] : w.spaces) id = std::max(id, existing);
        if (spec.id == 0) id += 1;
        if (w.spaces.count(id)) {
            platform::report(QStringLiteral("[sim] Space %1 exists already").arg(id));
            return;
        }
        w.spaces[id] = Space{id, d->id, spec.type, std::nullopt};
        d->spaces.push_back(id);
        // The first Space of a display becomes current whatever the spec says, without a switch
        // and its effects. For later ones the current flag makes a real switch through the World.
        if (d->currentSpace == 0) d->currentSpace = id;
        else if (spec.current) w.switchSpace(id, fx);
    });
}

Desktop& Desktop::launchApp(const AppSpec& spec)
{
    return change([&](World& w, Effects& fx) {
        App app;
        app.pid = spec.pid ? spec.pid : w.nextFreePid();
        // Only running apps block a pid, so a script can reuse the pid of a terminated app.
        if (w.liveApp(app.pid)) {
            platform::report(QStringLiteral("[sim] pid %1 runs already").arg(app.pid));
            return;
        }
        app.bundleId = spec.bundleId;
        app.name = spec.name;
        // With no path given, an app called Notes under the root /tmp/w gets
        // /tmp/w/Applications/Notes.app.
        app.path = resolvePath(spec.path.isEmpty() ? QStringLiteral("/Applications/%1.app").arg(spec.name) : spec.path);
        app.policy = spec.policy;
        app.hidden = spec.hidden;
        app.launchedAt = dispatch::uptime();
        w.launch(std::move(app), spec.frontmost, fx);
    });
}

Desktop& Desktop::openWindow(const WindowSpec& spec)
{
    return change([&](World& w, Effects& fx) {
        // A window needs a running owner, so launchApp() has to come before openWindow().
        if (!w.liveApp(spec.pid)) {
            platform::report(QStringLiteral("[sim] window %1: no running app with pid %2").arg(spec.wid).arg(spec.pid));
            return;
        }
        Window win;
        win.wid = spec.wid ? spec.wid : w.nextFreeWid();
        if (w.window(win.wid)) {
            platform::report(QStringLiteral("[sim] window %1 exists already").arg(win.wid));
            return;
        }
        win.pid = spec.pid;
        win.title = spec.title;
        win.frame = spec.frame;
        win.spaces = spec.spaces;
        // A window with no Spaces listed opens on the first display's current Space. If there is
        // none yet, it stays on no Space, so add displays and Spaces first.
        if (win.spaces.empty() && !w.displays.empty() && w.displays.front().currentSpace)
            win.spaces = {w.displays.front().currentSpace};
        win.layer = spec.layer;
        win.alpha = spec.alpha;
        win.minimized = spec.minimized;
        win.fullScreen = spec.fullScreen;
        win.role = spec.role;
        win.subrole = spec.subrole;
        win.element = spec.element;
        win.elementId = spec.elementId.value_or(0);
        win.baseTags = spec.tags;
        Window& opened = w.open(std::move(win), fx);
        // Zero stands for no close button. It is set on the window in the world, under the same
        // lock as the opening, so no reader sees the window with a button in between.
        if (!spec.hasCloseButton) opened.closeButtonId = 0;
    });
}

namespace {

// Runs fn on the window, or warns about a number the world does not know.
template <class F>
void onWindow(World& w, uint32_t wid, F&& fn)
{
    if (Window* win = w.window(wid)) fn(*win);
    else platform::report(QStringLiteral("[sim] no window %1").arg(wid));
}

// Finds running apps only: a terminated pid is reported as unknown even though app() can still
// return its last state. The reference given to fn is good only inside the change, while the lock
// is held.
template <class F>
void onApp(World& w, int32_t pid, F&& fn)
{
    if (App* app = w.liveApp(pid)) fn(*app);
    else platform::report(QStringLiteral("[sim] no running app with pid %1").arg(pid));
}

} // namespace

Desktop& Desktop::minimize(uint32_t wid)
{
    return change([&](World& w, Effects& fx) { onWindow(w, wid, [&](Window& win) { w.minimize(win, fx); }); });
}

Desktop& Desktop::restore(uint32_t wid)
{
    return change([&](World& w, Effects& fx) { onWindow(w, wid, [&](Window& win) { w.restore(win, fx); }); });
}

Desktop& Desktop::close(uint32_t wid, CloseOptions options)
{
    // The number goes straight to the World without onWindow(), so no report about an unknown
    // window is made here.
    return change([&](World& w, Effects& fx) { w.close(wid, options.linger, options.listed, fx); });
}

Desktop& Desktop::hideApp(int32_t pid)
{
    return change([&](World& w, Effects& fx) { onApp(w, pid, [&](App& a) { w.hide(a, fx); }); });
}

Desktop& Desktop::unhideApp(int32_t pid)
{
    return change([&](World& w, Effects& fx) { onApp(w, pid, [&](App& a) { w.unhide(a, fx); }); });
}

Desktop& Desktop::activateApp(int32_t pid)
{
    return change([&](World& w, Effects& fx) { onApp(w, pid, [&](App& a) { w.activate(a.pid, fx); }); });
}

Desktop& Desktop::activateSelf() { return activateApp(options.ownPid); }

Desktop& Desktop::terminateApp(int32_t pid)
{
    return change([&](World& w, Effects& fx) { onApp(w, pid, [&](App& a) { w.terminate(a, fx); }); });
}

Desktop& Desktop::switchSpace(uint64_t space)
{
    return change([&](World& w, Effects& fx) { w.switchSpace(space, fx); });
}

Desktop& Desktop::enterFullScreen(uint32_t wid)
{
    return change([&](World& w, Effects& fx) { onWindow(w, wid, [&](Window& win) { w.enterFullScreen(win, fx); }); });
}

Desktop& Desktop::exitFullScreen(uint32_t wid)
{
    return change([&](World& w, Effects& fx) { onWindow(w, wid, [&](Window& win) { w.exitFullScreen(win, fx); }); });
}

Desktop& Desktop::moveToSpaces(uint32_t wid, std::vector<uint64_t> spaces)
{
    // The Effects are left unused, so this move announces nothing; watchers learn of it by reading
    // the world or through a change listener.
    return change([&](World& w, Effects&) { onWindow(w, wid, [&](Window& win) { w.moveToSpaces(win, spaces); }); });
}

Desktop& Desktop::setTitle(uint32_t wid, const QString& title)
{
    return change([&](World& w, Effects& fx) { onWindow(w, wid, [&](Window& win) { w.setTitle(win, title, fx); }); });
}

Desktop& Desktop::moveWindow(uint32_t wid, platform::ServerRect frame)
{
    return change([&](World& w, Effects& fx) { onWindow(w, wid, [&](Window& win) { w.setFrame(win, frame, fx); }); });
}

Desktop& Desktop::destroyElement(uint32_t wid)
{
    return change([&](World& w, Effects& fx) { onWindow(w, wid, [&](Window& win) { w.destroyElement(win, fx); }); });
}

Desktop& Desktop::replaceElement(uint32_t wid)
{
    return change([&](World& w, Effects&) { onWindow(w, wid, [&](Window& win) { w.replaceElement(win); }); });
}

Desktop& Desktop::setWindowTags(uint32_t wid, uint64_t baseTags)
{
    return change([&](World& w, Effects&) { onWindow(w, wid, [&](Window& win) { win.baseTags = baseTags; }); });
}

Desktop& Desktop::updateCaptureLook(uint32_t wid, const std::function<void(CaptureLook&)>& update)
{
    // The update runs while the world lock is held, and that lock is not recursive. It must only
    // edit the look it is given: calling window() or another method that locks the world would
    // deadlock.
    return change([&](World& w, Effects&) { onWindow(w, wid, [&](Window& win) { update(win.captureLook); }); });
}

Desktop& Desktop::drawOn(uint32_t wid)
{
    change([&](World& w, Effects&) {
        onWindow(w, wid, [&](Window& win) {
            // A window never drawn on has no generation; the first drawing gives 1, the next 2.
            win.contentGeneration = win.contentGeneration.value_or(0) + 1;
            ++win.captureLook.renderVariant;
        });
    });
    // Told after the change, with the lock released, so the capture backend can read the new
    // generation.
    captureContentBackend->contentChanged(wid);
    return *this;
}

Desktop& Desktop::setWindowInfoOverride(uint32_t wid, const QString& key, const Value& value)
{
    return change([&](World& w, Effects&) { onWindow(w, wid, [&](Window& win) { win.infoOverrides[key] = value; }); });
}

Desktop& Desktop::setBehaviour(int32_t pid, const AppBehaviour& behaviour)
{
    return change([&](World& w, Effects&) { onApp(w, pid, [&](App& a) { a.behaviour = behaviour; }); });
}

Desktop& Desktop::setElementIdBase(int32_t pid, uint64_t base)
{
    // Ids start at 2 at the lowest: a base of 0 or 1 becomes 2, while 5000 is taken as it is.
    return change([&](World& w, Effects&) { onApp(w, pid, [&](App& a) { a.nextElementId = std::max<uint64_t>(base, 2); }); });
}

Desktop& Desktop::installBundle(const QString& bundleId, const QString& path)
{
    // Only the mapping is recorded. Unlike writeSystemBundles(), this writes no bundle to disk.
    const QString resolved = resolvePath(path);
    return change([&](World& w, Effects&) { w.installedBundles[bundleId] = resolved; });
}

Desktop& Desktop::setLaunchWindow(const QString& bundleId, std::optional<LaunchWindow> window)
{
    return change([&](World& w, Effects&) {
        if (window) w.launchWindows[bundleId] = *window;
        else w.launchWindows.erase(bundleId);
    });
}

Desktop& Desktop::setTrusted(bool trusted)
{
    return change([&](World& w, Effects&) { w.trusted = trusted; });
}

Desktop& Desktop::setScreenRecording(bool granted)
{
    return change([&](World& w, Effects&) { w.screenRecording = granted; });
}

Desktop& Desktop::setOsVersion(int major, int minor, int patch)
{
    return change([&](World& w, Effects&) { w.osVersion = {major, minor, patch}; });
}

Desktop& Desktop::setOwnVersion(const QString& shortVersion, const QString& bundleVersion)
{
    return change([&](World& w, Effects&) {
        w.ownShortVersion = shortVersion;
        w.ownBundleVersion = bundleVersion;
    });
}

Desktop& Desktop::setOwnDisplayNames(std::optional<QString> displayName, std::optional<QString> localizedDisplayName)
{
    return change([&](World& w, Effects&) {
        w.ownDisplayName = displayName;
        w.ownLocalizedDisplayName = localizedDisplayName;
    });
}

Desktop& Desktop::setPreferredLanguages(const QStringList& languages)
{
    return change([&](World& w, Effects&) { w.preferredLanguages = languages; });
}

Desktop& Desktop::setAppearance(screens::Appearance appearance, std::optional<QColor> accentColor)
{
    return change([&](World& w, Effects& fx) {
        const QColor accent = accentColor.value_or(w.accentColor);
        // An omitted accent keeps the current one. Setting what is already there posts nothing, so
        // a notification here means a real difference.
        if (w.appearance == appearance && w.accentColor == accent) return;
        w.appearance = appearance;
        w.accentColor = accent;
        fx.defaultNote(notifications::kAppearanceDidChange);
    });
}

Desktop& Desktop::setScrollerStyle(screens::ScrollerStyle style)
{
    return change([&](World& w, Effects& fx) {
        if (w.scrollerStyle == style) return;
        w.scrollerStyle = style;
        fx.defaultNote(notifications::kPreferredScrollerStyleDidChange);
    });
}

Desktop& Desktop::setLaunchedAsLoginItem(bool loginItem)
{
    return change([&](World& w, Effects&) { w.launchedAsLoginItem = loginItem; });
}

Desktop& Desktop::setLoginItemStatus(system::LoginItemStatus status)
{
    return change([&](World& w, Effects&) {
        w.loginItemStatus = status;
        // Derived from the status so that the two agree: requiresApproval sets the flag and any
        // other status clears it.
        w.loginItemNeedsApproval = status == system::LoginItemStatus::requiresApproval;
    });
}

Desktop& Desktop::setModifierFlags(events::ModifierFlags flags)
{
    return change([&](World& w, Effects&) { w.modifierFlags = flags; });
}

Desktop& Desktop::setSpaceSwitchDelay(double seconds)
{
    return change([&](World& w, Effects&) { w.spaceSwitchDelay = seconds; });
}

Desktop& Desktop::setNotificationDelay(double seconds)
{
    // Not part of the World, so this bypasses mutate(): no revision, no listeners. The value is
    // atomic because deliveries may read it on other threads.
    notificationDelay = seconds;
    return *this;
}

Desktop& Desktop::setQuiet(bool on)
{
    // Takes effect with the next delivery; notifications already queued on main are still posted.
    quiet = on;
    return *this;
}

Desktop& Desktop::setTerminateHandler(std::function<void()> handler)
{
    terminateHandler = std::move(handler);
    return *this;
}

Desktop& Desktop::memoryPressure(dispatch::MemoryPressureSource::EventSet events)
{
    // The sources belong to the process and not to this desktop, so this works whether or not it
    // is installed.
    dispatch::MemoryPressureSource::deliver(events);
    return *this;
}

// --- Inspection ---

World Desktop::world() const
{
    // The copy is taken under the lock and is consistent in itself, but it does not follow later
    // changes.
    std::lock_guard lock(mutex);
    return state;
}

std::optional<Window> Desktop::window(uint32_t wid) const
{
    std::lock_guard lock(mutex);
    const Window* w = state.window(wid);
    // Returned by value, because a pointer into the state could dangle as soon as the lock is
    // released.
    return w ? std::optional<Window>(*w) : std::nullopt;
}

std::optional<App> Desktop::app(int32_t pid) const
{
    std::lock_guard lock(mutex);
    if (const App* a = state.liveApp(pid)) return *a;
    // Searched from the newest entry back, so that for a reused pid the app terminated last is
    // found and not an earlier one.
    for (auto it = state.apps.rbegin(); it != state.apps.rend(); ++it)
        if (it->pid == pid) return *it;
    return std::nullopt;
}

bool Desktop::isOnScreen(uint32_t wid) const
{
    std::lock_guard lock(mutex);
    const Window* w = state.window(wid);
    return w && state.isOnScreen(*w);
}

std::optional<int32_t> Desktop::frontmostPid() const
{
    std::lock_guard lock(mutex);
    return state.activePid;
}

uint64_t Desktop::currentSpace(uint32_t displayId) const
{
    std::lock_guard lock(mutex);
    // Display 0 means the first in the list. The result is 0 for an unknown display, an empty
    // world or a display without Spaces.
    const Display* d = displayId ? state.display(displayId) : (state.displays.empty() ? nullptr : &state.displays.front());
    return d ? d->currentSpace : 0;
}

int Desktop::trustPromptCount() const
{
    std::lock_guard lock(mutex);
    return state.trustPromptCount;
}

// --- Files ---

Desktop& Desktop::setDockLiveTitles(std::optional<QStringList> titles)
{
    return change([&](World& w, Effects&) { w.dock.liveTitles = std::move(titles); });
}

Desktop& Desktop::setDockFrame(std::optional<platform::ServerRect> frame)
{
    return change([&](World& w, Effects&) { w.dock.frame = frame; });
}

QString Desktop::dockPreferencesPath() const
{
    return QDir(homePath()).filePath(QStringLiteral("Library/Preferences/com.apple.dock.plist"));
}

QString Desktop::homePath() const { return QDir(root).filePath(QStringLiteral("home")); }

// Maps a script's path into the world. With the root /tmp/w, an empty path gives /tmp/w/home,
// /Applications/A.app gives /tmp/w/Applications/A.app, and Documents gives /tmp/w/home/Documents.
// It reads only the root, which is fixed after construction, so it needs no lock.
QString Desktop::resolvePath(const QString& path) const
{
    if (path.isEmpty()) return homePath();
    // Already resolved paths pass through, so resolving twice does no harm. The slash in the
    // comparison keeps a neighbour such as /tmp/w2 from counting as inside /tmp/w.
    if (path == root || path.startsWith(root + QLatin1Char('/'))) return QDir::cleanPath(path);
    if (QDir::isAbsolutePath(path)) return QDir::cleanPath(root + path);
    return QDir::cleanPath(QDir(homePath()).filePath(path));
}

} // namespace velmor::sim
