#pragma once
#include "platform/dispatch/MemoryPressureSource.h"
#include "platform/sim/Faults.h"
#include "platform/sim/Recorder.h"
#include "platform/sim/World.h"
#include "platform/sim/WorldSpecs.h"

#include <QString>
#include <QStringList>

#include <atomic>

#include <map>
#include <memory>
#include <mutex>

class QTemporaryDir;

namespace velmor::sim {

class AxBackend;
class WindowServerBackend;
class WorkspaceBackend;
class ScreensBackend;
class SystemBackend;
class EventsBackend;
class WindowingBackend;
class CaptureAccessBackend;
class CaptureContentBackend;
class GraphicsBackend;
class RenderBackend;

// The simulated desktop: one World behind every platform service (accessibility, window server,
// workspace, screens, system, events), with a fault table, a call recorder and a fluent scripting
// API. A test builds a fresh one, installs it, scripts the world and inspects what the system did.
//
// Threads: the scripting API runs on main; the services answer on any thread. The world is guarded
// by one lock, never held across a dispatch call; notifications that a change sets off are posted
// on main on a later turn. Simulated calls charge their cost through dispatch::consume.
class Desktop {
public:
    struct Options {
        QString root;     // the world root folder; empty: a temporary folder owned by the desktop
        bool bare = false; // no Dock, no Finder
        int32_t ownPid = 900;
        QString ownBundleId = QStringLiteral("com.velmor.Velmor");
        QString ownName = QStringLiteral("Velmor");
    };

    Desktop();
    explicit Desktop(Options options);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // Makes this desktop the backend of every platform service; uninstall() (or destruction)
    // restores the backends installed before.
    void install();
    void uninstall();
    bool isInstalled() const { return installed; }

    // --- World building and scripting (main thread) ---
    Desktop& addDisplay(const DisplaySpec& spec = {});
    Desktop& removeDisplay(uint32_t id);
    Desktop& setDisplayFrame(uint32_t id, platform::ServerRect frame,
                             std::optional<platform::ServerRect> visibleFrame = std::nullopt);
    Desktop& setMainDisplay(uint32_t id);
    Desktop& addSpace(const SpaceSpec& spec = {});
    Desktop& launchApp(const AppSpec& spec);
    Desktop& openWindow(const WindowSpec& spec);
    Desktop& minimize(uint32_t wid);
    Desktop& restore(uint32_t wid);
    Desktop& close(uint32_t wid, CloseOptions options = {});
    Desktop& hideApp(int32_t pid);
    Desktop& unhideApp(int32_t pid);
    Desktop& activateApp(int32_t pid);
    Desktop& activateSelf();
    Desktop& terminateApp(int32_t pid);
    Desktop& switchSpace(uint64_t space);
    Desktop& enterFullScreen(uint32_t wid);
    Desktop& exitFullScreen(uint32_t wid);
    Desktop& moveToSpaces(uint32_t wid, std::vector<uint64_t> spaces);
    Desktop& setTitle(uint32_t wid, const QString& title);
    Desktop& moveWindow(uint32_t wid, platform::ServerRect frame);
    Desktop& destroyElement(uint32_t wid);
    Desktop& replaceElement(uint32_t wid);
    Desktop& setWindowTags(uint32_t wid, uint64_t baseTags);
    // How screen capture lists the window and how its pictures look.
    Desktop& updateCaptureLook(uint32_t wid, const std::function<void(CaptureLook&)>& change);
    // The window's app draws on it: its pictures look different from now on, and its content
    // generation moves (until the first drawing, screen capture does not follow its content); screen
    // capture's change handler hears of it, later on main.
    Desktop& drawOn(uint32_t wid);
    // A window-list entry key forced to a value (a none value removes the key): mistyped keys,
    // entries without a number, duplicates.
    Desktop& setWindowInfoOverride(uint32_t wid, const QString& key, const platform::Value& value);
    Desktop& setBehaviour(int32_t pid, const AppBehaviour& behaviour);
    // The next elements of the app get ids from base on (high ids exercise the sweeps' caps).
    Desktop& setElementIdBase(int32_t pid, uint64_t base);
    Desktop& installBundle(const QString& bundleId, const QString& path);
    // The window an app launched from that bundle opens by itself (none: it opens nothing).
    Desktop& setLaunchWindow(const QString& bundleId, std::optional<LaunchWindow> window);
    // The Dock's live item titles (none: follow its preference file) and its list frame (none: a
    // band at the primary display's bottom).
    Desktop& setDockLiveTitles(std::optional<QStringList> titles);
    Desktop& setDockFrame(std::optional<platform::ServerRect> frame);
    // The Dock's preference file (a real property list in the home folder).
    QString dockPreferencesPath() const;

    Desktop& setTrusted(bool trusted);
    Desktop& setScreenRecording(bool granted);
    Desktop& setOsVersion(int major, int minor = 0, int patch = 0);
    // Our bundle's "CFBundleShortVersionString" and "CFBundleVersion" (empty: missing).
    Desktop& setOwnVersion(const QString& shortVersion, const QString& bundleVersion);
    // Our bundle's "CFBundleDisplayName" of its information and of its localised information.
    Desktop& setOwnDisplayNames(std::optional<QString> displayName, std::optional<QString> localizedDisplayName);
    Desktop& setPreferredLanguages(const QStringList& languages);
    Desktop& setLaunchedAsLoginItem(bool loginItem);
    Desktop& setLoginItemStatus(system::LoginItemStatus status);
    Desktop& setModifierFlags(events::ModifierFlags flags);
    // The system appearance and, when given, the accent colour; a change is announced.
    Desktop& setAppearance(screens::Appearance appearance, std::optional<QColor> accentColor = std::nullopt);
    // The user's preferred scroller style; a change is announced.
    Desktop& setScrollerStyle(screens::ScrollerStyle style);
    Desktop& setSpaceSwitchDelay(double seconds);
    // Delay before system notifications are posted (0: the next main turn).
    Desktop& setNotificationDelay(double seconds);
    double notificationDelaySeconds() const { return notificationDelay.load(); }
    // While quiet, changes post no notifications: a world built before the system starts is its
    // state at launch, not a series of events.
    Desktop& setQuiet(bool quiet);
    // Called when our own application asks to quit (the demo run quits its event loop).
    Desktop& setTerminateHandler(std::function<void()> handler);
    // The system reports memory pressure (warning, critical or back to normal) to every memory-pressure
    // source of the process.
    Desktop& memoryPressure(dispatch::MemoryPressureSource::EventSet events);

    // --- Inspection ---
    World world() const; // a copy
    std::optional<Window> window(uint32_t wid) const;
    std::optional<App> app(int32_t pid) const; // the live app, else the last terminated one
    bool isOnScreen(uint32_t wid) const;
    std::optional<int32_t> frontmostPid() const;
    uint64_t currentSpace(uint32_t displayId = 0) const; // 0: the primary display
    int trustPromptCount() const;
    int32_t ownPid() const { return options.ownPid; }

    // Called on the changing thread after every change of the world, outside its lock (an observer
    // that wants to see who ends up in front reads the world from there).
    int addChangeListener(std::function<void()> listener);
    void removeChangeListener(int token);

    Recorder& recorder() { return callRecorder; }
    Faults& faults() { return faultTable; }

    // Files: the world root, the home folder (<root>/home) and how paths of world lines resolve
    // (absolute: inside the root; relative: inside home).
    QString rootPath() const { return root; }
    // A path inside the world root as a script names it, from the root's top ("/home/…"); other
    // paths as they are.
    QString scriptPath(const QString& path) const
    {
        if (!root.isEmpty() && path.startsWith(root + QLatin1Char('/'))) return path.mid(root.size());
        return path;
    }
    QString homePath() const;
    QString resolvePath(const QString& path) const;

    // --- For the service backends ---
    // Runs fn on the world under the lock, then delivers the effects it set off.
    template <class F>
    auto mutate(F&& fn) -> decltype(fn(std::declval<World&>(), std::declval<Effects&>()))
    {
        Effects fx;
        using R = decltype(fn(std::declval<World&>(), std::declval<Effects&>()));
        if constexpr (std::is_void_v<R>) {
            {
                std::lock_guard lock(mutex);
                fn(state, fx);
                ++state.revision;
            }
            deliver(std::move(fx));
        } else {
            std::optional<R> result;
            {
                std::lock_guard lock(mutex);
                result.emplace(fn(state, fx));
                ++state.revision;
            }
            deliver(std::move(fx));
            return std::move(*result);
        }
    }
    // Runs fn on the world under the lock, for reading.
    template <class F>
    auto withWorld(F&& fn) const -> decltype(fn(std::declval<const World&>()))
    {
        std::lock_guard lock(mutex);
        return fn(state);
    }

    // One simulated call: the fault table is asked and the call's cost charged (outside the lock).
    struct Call {
        QString service;
        QString call;
        QString detail;
        std::optional<int32_t> pid;
        std::optional<uint32_t> wid;
        bool read = false;
    };
    std::optional<FaultAnswer> enter(const Call& call);
    // Charges extra simulated time to the calling thread (a hung app's time-out).
    void charge(double seconds);
    // Records a finished call when the recorder wants it; args is only built then.
    template <class ArgsFn>
    void finish(const Call& call, ArgsFn&& args, const platform::Value& result)
    {
        if (!callRecorder.wants(call.read, call.service, call.call)) return;
        recordNow(call, args(), result);
    }

    // A write or an action: a scripted answer stands in for it (its status, else 0) and the change
    // does not happen; otherwise perform() runs and answers. Recorded either way.
    template <class Perform, class ArgsFn>
    int32_t write(const Call& call, Perform&& perform, ArgsFn&& args)
    {
        int32_t status = 0;
        if (auto answer = enter(call)) status = answer->kind == FaultAnswer::Kind::status ? answer->status : 0;
        else status = perform();
        finish(call, std::forward<ArgsFn>(args), platform::Value(status));
        return status;
    }

    AxBackend& ax() { return *axBackend; }
    // Our own windows, the status bar, alerts and menus.
    WindowingBackend& windowing() { return *windowingBackend; }
    CaptureAccessBackend& captureAccess() { return *captureAccessBackend; }
    CaptureContentBackend& captureContent() { return *captureContentBackend; }
    std::weak_ptr<Desktop*> aliveHandle() const { return alive; }
    // The keyboard, the mouse, hot keys, taps and monitors.
    EventsBackend& events() { return *eventsBackend; }

private:
    void deliver(Effects fx);
    void post(const PostedNotification& note);
    void recordNow(const Call& call, platform::ValueDict args, const platform::Value& result);
    void writeSystemBundles();
    template <class F>
    Desktop& change(F&& fn)
    {
        mutate(std::forward<F>(fn));
        return *this;
    }

    Options options;
    std::unique_ptr<QTemporaryDir> ownedRoot;
    QString root;

    mutable std::mutex mutex;
    World state;
    Recorder callRecorder;
    Faults faultTable;
    std::atomic<double> notificationDelay{0};
    std::atomic<bool> quiet{false};
    std::function<void()> terminateHandler;
    std::shared_ptr<Desktop*> alive; // scheduled changes hold it weakly
    std::mutex changeListenerMutex;
    std::map<int, std::function<void()>> changeListeners;
    std::atomic<bool> hasChangeListeners{false};
    int nextChangeListener = 1;

    std::unique_ptr<AxBackend> axBackend;
    std::unique_ptr<WindowServerBackend> windowServerBackend;
    std::unique_ptr<WorkspaceBackend> workspaceBackend;
    std::unique_ptr<ScreensBackend> screensBackend;
    std::unique_ptr<SystemBackend> systemBackend;
    std::unique_ptr<EventsBackend> eventsBackend;
    std::unique_ptr<WindowingBackend> windowingBackend;
    std::unique_ptr<CaptureAccessBackend> captureAccessBackend;
    std::unique_ptr<CaptureContentBackend> captureContentBackend;
    std::unique_ptr<GraphicsBackend> graphicsBackend;
    std::unique_ptr<RenderBackend> renderBackend;

    bool installed = false;
    struct Previous;
    std::unique_ptr<Previous> previous;

    friend class WorkspaceBackend;
};

} // namespace velmor::sim
