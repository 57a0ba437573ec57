#pragma once
#include "platform/workspace/DesktopUrlOpener.h"
#include "platform/workspace/Service.h"
#include "platform/x11/DesktopEntries.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>

class QSocketNotifier;

namespace velmor::x11 {

class WindowIcons;
class WindowTable;
class WindowServerBackend;
class OwnApplication;
struct ClientWindow;

// The workspace over X11: the running applications are the processes that own a managed window
// and those we started, in the order they started; the frontmost one owns the active window. An application's identity
// comes from its desktop entry (matched by window class), else from the window class itself.
// DidLaunch is posted when a process's first window appears (or when we start it from its desktop
// entry), DidTerminate when the process ends.
// An application's icon is its desktop entry's, else the one its windows carry, else the letter
// tile of its name. URLs open through
// the desktop's handler (http, https and mailto only); our own activation is the session's
// (OwnApplication). Our own app goes to the backend installed before where there is no GUI
// application.
class WorkspaceBackend final : public workspace::Service {
public:
    WorkspaceBackend(WindowTable& table, WindowServerBackend& windowServer, WindowIcons& icons,
                     workspace::Service& fallback, OwnApplication* own = nullptr);
    ~WorkspaceBackend() override;

    // From the window table, on main.
    void windowAdded(const ClientWindow& w);
    // Off while the apps found at start-up are taken in.
    void setAnnouncing(bool on) { announcing = on; }

    std::vector<workspace::RunningApplication> runningApplications() override;
    std::optional<workspace::RunningApplication> frontmostApplication() override;
    std::optional<workspace::RunningApplication> runningApplication(int32_t pid) override;
    std::vector<workspace::RunningApplication> runningApplications(const QString& bundleIdentifier) override;
    std::optional<workspace::ApplicationInfo> applicationInfo(const workspace::RunningApplication& app) override;

    bool activate(const workspace::RunningApplication& app, uint32_t options) override;
    bool hide(const workspace::RunningApplication& app) override;
    bool unhide(const workspace::RunningApplication& app) override;

    // Through the desktop's handler (DesktopUrlOpener): true once it runs; the answer of the
    // completion says whether the handler took the link.
    bool openURL(const QString& url) override;
    void openURL(const QString& url, std::function<void(bool opened)> completion) override;
    // An application is a desktop entry: its location is the entry's file, opening it runs the
    // entry's Exec (or, when a process of that entry runs already, activates it). An executable
    // file runs as it is; any other path is refused.
    std::optional<QString> urlForApplication(const QString& bundleIdentifier) override;
    void openApplication(const QString& path, const workspace::OpenConfiguration& configuration,
                         workspace::OpenCompletion completion) override;
    // The desktop entries a menu shows, by desktop file id and localised name.
    std::optional<std::vector<workspace::InstalledApplication>> installedApplications() override;
    // A desktop entry shows its app's picture (entryIcon), else the letter tile of the app's name;
    // other files the icon theme's picture of their kind.
    QImage iconForFile(const QString& path) override;
    // Its desktop entry's picture (entryIcon), else the _NET_WM_ICON of one of its windows, else the
    // letter tile of its name; none for a process we do not know.
    std::optional<QImage> applicationIcon(const workspace::RunningApplication& app) override;
    int32_t ownPid() override;
    void setOwnActivationPolicy(workspace::ActivationPolicy policy) override;
    workspace::ActivationPolicy ownActivationPolicy() override;
    void activateOwn(bool ignoringOtherApps) override;
    bool isOwnActive() override;
    void terminateOwn() override { fallback.terminateOwn(); }

private:
    // The link as the handler gets it; none (logged) for one that is no http, https or mailto link.
    static std::optional<QString> openableLink(const QString& url);

    struct Process {
        int32_t pid = 0;
        uint64_t startTime = 0; // the launch token: a reused pid is another launch
        std::optional<QString> bundleIdentifier;
        std::optional<QString> name;
        std::optional<QString> path;
        std::optional<QImage> entryIcon; // once asked for; null when there is no entry or no picture
        QImage letterTile;               // taken from letterTiles when first needed
        bool terminated = false;
        int exitFd = -1;
        std::unique_ptr<QSocketNotifier> exitWatch; // only where the shared exit poll could not be made
    };
    // Takes a process in (its identity from `entry`, else from the window class); false when it is
    // gone already. Announces the launch when announcing.
    bool adopt(int32_t pid, const std::optional<DesktopEntry>& entry, const QString& wmClass);
    // Watches the process's exit descriptor: through the one shared exit poll, so the main loop
    // waits on one descriptor however many apps run (it polls each of its descriptors at every turn),
    // else through a notifier of its own.
    void watchExit(Process& p);
    void exitPollReadable();
    void processEnded(int32_t pid, int exitFd);
    // Starts a program detached and takes its process in (named by `entry`, else by `name`).
    void run(const QStringList& arguments, const std::optional<DesktopEntry>& entry, const QString& name,
             workspace::OpenCompletion completion);
    const Process* find(const workspace::RunningApplication& app) const; // under the lock
    // The entry's Icon= picture (through the icon theme, then the folders); null when it has none.
    static QImage entryIcon(const DesktopEntry& entry);
    // The icon one of the process's windows carries.
    std::optional<QImage> windowIcon(int32_t pid) const;
    std::vector<ClientWindow> windowsOf(int32_t pid) const;

    WindowTable& table;
    WindowServerBackend& windowServer;
    WindowIcons& icons;
    workspace::Service& fallback;
    OwnApplication* own;
    workspace::DesktopUrlOpener urlOpener;
    mutable std::mutex mutex;
    std::map<int32_t, Process> processes; // live and ended, by pid
    // Letter tiles by the name and colour key they show, drawn once for all processes of one app:
    // thirty xterms without an icon share one tile (a quarter megabyte each, and their drawing was
    // the first session's longest step).
    std::map<std::pair<QString, QString>, QImage> letterTiles;
    bool announcing = true;
    int exitPoll = -1; // an epoll descriptor holding every process's exit descriptor; main
    std::unique_ptr<QSocketNotifier> exitPollWatch;
    bool exitPollTried = false;
};

} // namespace velmor::x11
