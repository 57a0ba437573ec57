#include "platform/x11/WorkspaceBackend.h"

#include "platform/Diagnostics.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/x11/OwnApplication.h"
#include "platform/system/System.h"
#include "platform/workspace/FileIcons.h"
#include "platform/workspace/OwnIcon.h"
#include "platform/x11/ApplicationIcons.h"
#include "platform/x11/DesktopEntries.h"
#include "platform/x11/WindowIcons.h"
#include "platform/x11/WindowServerBackend.h"
#include "platform/x11/WindowTable.h"

#include <QCoreApplication>
#include <QUrl>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>

#include <sys/epoll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace velmor::x11 {

using workspace::ApplicationInfo;
using workspace::RunningApplication;

namespace {

// The process's start time in clock ticks since boot (field 22 of /proc/<pid>/stat), 0 when gone.
uint64_t processStartTime(int32_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = stat.readAll();
    // The command name may hold spaces and parentheses: the fields start after the last ')'.
    const int end = text.lastIndexOf(')');
    if (end < 0) return 0;
    const QList<QByteArray> fields = text.mid(end + 2).split(' ');
    constexpr int kStartTime = 22 - 3; // the state (field 3) comes first
    return fields.size() > kStartTime ? fields[kStartTime].toULongLong() : 0;
}

void postApplication(const QString& name, int32_t pid)
{
    notifications::workspaceCenter().post(name, {}, {{notifications::kWorkspaceApplicationKey, platform::Value(pid)}});
}

// An exit poll event names the process and the descriptor it was registered with, so an event that
// outlived its descriptor cannot end a later launch under the same pid.
uint64_t exitEventData(int32_t pid, int fd) { return uint64_t(uint32_t(fd)) << 32 | uint32_t(pid); }

} // namespace

WorkspaceBackend::WorkspaceBackend(WindowTable& table, WindowServerBackend& windowServer, WindowIcons& icons,
                                   workspace::Service& fallback, OwnApplication* own)
    : table(table), windowServer(windowServer), icons(icons), fallback(fallback), own(own)
{
}

WorkspaceBackend::~WorkspaceBackend()
{
    exitPollWatch.reset();
    for (auto& [pid, p] : processes) {
        p.exitWatch.reset();
        if (p.exitFd >= 0) ::close(p.exitFd);
    }
    if (exitPoll >= 0) ::close(exitPoll);
}

int32_t WorkspaceBackend::ownPid() { return int32_t(QCoreApplication::applicationPid()); }

// Own activation

void WorkspaceBackend::setOwnActivationPolicy(workspace::ActivationPolicy policy)
{
    if (own) own->setActivationPolicy(policy);
    else fallback.setOwnActivationPolicy(policy);
}

workspace::ActivationPolicy WorkspaceBackend::ownActivationPolicy()
{
    return own ? own->activationPolicy() : fallback.ownActivationPolicy();
}

void WorkspaceBackend::activateOwn(bool ignoringOtherApps)
{
    if (own) own->activate();
    else fallback.activateOwn(ignoringOtherApps);
}

bool WorkspaceBackend::isOwnActive() { return own ? own->isActive() : fallback.isOwnActive(); }

bool WorkspaceBackend::openURL(const QString& url)
{
    // Whether the handler takes it is known later; the opener logs a refusal.
    const std::optional<QString> link = openableLink(url);
    if (!link) return false;
    urlOpener.open(*link, [](bool) {});
    return true;
}

void WorkspaceBackend::openURL(const QString& url, std::function<void(bool opened)> completion)
{
    if (const std::optional<QString> link = openableLink(url)) urlOpener.open(*link, std::move(completion));
    else completion(false);
}

std::optional<QString> WorkspaceBackend::openableLink(const QString& url)
{
    // Only what a browser or a mail program opens: another scheme (a file, a program's own
    // scheme, the system's settings) would hand the link to whatever claims it.
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    const bool openable = parsed.isValid() && (scheme == u"http" || scheme == u"https" || scheme == u"mailto") &&
                          (scheme == u"mailto" || !parsed.host().isEmpty());
    if (!openable) {
        platform::report(QStringLiteral("[X11Workspace] not opening %1: only http, https and mailto links open here").arg(url));
        return std::nullopt;
    }
    return parsed.toString(QUrl::FullyEncoded);
}

void WorkspaceBackend::windowAdded(const ClientWindow& w)
{
    if (w.pid <= 0) return;
    adopt(w.pid, desktopEntryForClass(w.wmClass, w.wmInstance), w.wmClass);
}

bool WorkspaceBackend::adopt(int32_t pid, const std::optional<DesktopEntry>& entry, const QString& wmClass)
{
    const uint64_t started = processStartTime(pid);
    if (started == 0) return false; // already gone, or not a process of this machine
    {
        std::lock_guard lock(mutex);
        auto it = processes.find(pid);
        if (it != processes.end() && it->second.startTime == started && !it->second.terminated) return true;
    }
    // A descriptor that becomes readable when the process ends, whoever its parent is.
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return false;
    Process p;
    p.pid = pid;
    p.startTime = started;
    p.exitFd = fd;
    if (entry) {
        p.bundleIdentifier = entry->id;
        p.name = entry->name.isEmpty() ? entry->id : entry->name;
        p.path = entry->path;
    } else if (!wmClass.isEmpty()) {
        p.bundleIdentifier = QStringLiteral("x11.wmclass.") + wmClass;
        p.name = wmClass;
    }
    watchExit(p);
    {
        std::lock_guard lock(mutex);
        auto it = processes.find(pid);
        if (it != processes.end()) {
            it->second.exitWatch.reset();
            // Closing the descriptor takes it out of the exit poll as well.
            if (it->second.exitFd >= 0) ::close(it->second.exitFd);
            processes.erase(it);
        }
        processes.emplace(pid, std::move(p));
    }
    if (announcing) postApplication(notifications::kWorkspaceDidLaunchApplication, pid);
    return true;
}

std::optional<QString> WorkspaceBackend::urlForApplication(const QString& bundleIdentifier)
{
    if (auto entry = desktopEntryWithId(bundleIdentifier)) return entry->path;
    return fallback.urlForApplication(bundleIdentifier);
}

void WorkspaceBackend::openApplication(const QString& path, const workspace::OpenConfiguration& configuration,
                                       workspace::OpenCompletion completion)
{
    const auto entry = desktopEntryAt(path);
    if (!entry) {
        // Not an application of the desktop's: an executable file runs as it is, nothing else does.
        const QFileInfo info(path);
        if (!info.isFile() || !info.isExecutable()) {
            completion(std::nullopt, QStringLiteral("%1 is neither a desktop entry nor an executable file").arg(path));
            return;
        }
        run({info.absoluteFilePath()}, std::nullopt, info.fileName(), std::move(completion));
        return;
    }
    // Opening a running application brings it forward, as a second launch would.
    const auto running = runningApplications(entry->id);
    if (!running.empty()) {
        if (configuration.activates) activate(running.front(), 0);
        completion(running.front(), std::nullopt);
        return;
    }
    const QStringList arguments = execArguments(entry->exec);
    if (arguments.isEmpty()) {
        completion(std::nullopt, QStringLiteral("desktop entry %1 has no command to run (Exec=%2)").arg(path, entry->exec));
        return;
    }
    run(arguments, entry, QString(), std::move(completion));
}

void WorkspaceBackend::run(const QStringList& arguments, const std::optional<DesktopEntry>& entry, const QString& name,
                           workspace::OpenCompletion completion)
{
    QProcess process;
    process.setProgram(arguments.front());
    process.setArguments(arguments.mid(1));
    process.setStandardInputFile(QProcess::nullDevice());
    qint64 pid = 0;
    // Detached: the app outlives us and is no child of ours to reap.
    if (!process.startDetached(&pid) || pid <= 0) {
        completion(std::nullopt, QStringLiteral("cannot run %1: %2").arg(arguments.front(), process.errorString()));
        return;
    }
    if (!adopt(int32_t(pid), entry, name)) {
        completion(std::nullopt, QStringLiteral("%1 ended at once").arg(arguments.front()));
        return;
    }
    completion(runningApplication(int32_t(pid)), std::nullopt);
}

std::optional<std::vector<workspace::InstalledApplication>> WorkspaceBackend::installedApplications()
{
    std::vector<workspace::InstalledApplication> out;
    for (DesktopEntry& entry : x11::installedApplications(DesktopEntryEnvironment::fromProcess()))
        out.push_back({std::move(entry.id), std::move(entry.name), std::move(entry.path)});
    return out;
}

QImage WorkspaceBackend::iconForFile(const QString& path)
{
    // Our own entry, or our program where no entry of ours is installed: our own icon, whether or not
    // the icon theme holds it.
    if (path == system::processInfo().bundlePath) return workspace::own::applicationIconImage(workspace::kFileIconPixels);
    // An entry stands for an app: without a picture of its own it shows the app's letter tile, never
    // the theme's picture of a desktop-entry file.
    if (const auto entry = desktopEntryAt(path)) {
        const QImage icon = entryIcon(*entry);
        return icon.isNull() ? workspace::letterTile(entry->name.isEmpty() ? entry->id : entry->name, entry->id) : icon;
    }
    return workspace::themeIconForFile(path);
}

QImage WorkspaceBackend::entryIcon(const DesktopEntry& entry)
{
    return x11::applicationIcon(entry.icon, IconFolders::fromProcess());
}

void WorkspaceBackend::watchExit(Process& p)
{
    if (!exitPollTried) {
        exitPollTried = true;
        exitPoll = ::epoll_create1(EPOLL_CLOEXEC);
        if (exitPoll < 0) {
            platform::report(QStringLiteral("[X11Workspace] no shared exit poll (errno %1): each process is watched on its own").arg(errno));
        } else {
            exitPollWatch = std::make_unique<QSocketNotifier>(exitPoll, QSocketNotifier::Read);
            QObject::connect(exitPollWatch.get(), &QSocketNotifier::activated, exitPollWatch.get(),
                             [this] { exitPollReadable(); });
        }
    }
    const int32_t pid = p.pid;
    const int fd = p.exitFd;
    if (exitPoll >= 0) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = exitEventData(pid, fd);
        if (::epoll_ctl(exitPoll, EPOLL_CTL_ADD, fd, &event) == 0) return;
        platform::report(QStringLiteral("[X11Workspace] pid %1 not added to the exit poll (errno %2): watched on its own").arg(pid).arg(errno));
    }
    p.exitWatch = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(p.exitWatch.get(), &QSocketNotifier::activated, p.exitWatch.get(),
                     [this, pid, fd] { processEnded(pid, fd); });
}

void WorkspaceBackend::exitPollReadable()
{
    constexpr int kBatch = 32;
    epoll_event events[kBatch];
    int count = 0;
    do {
        count = ::epoll_wait(exitPoll, events, kBatch, 0);
        for (int i = 0; i < count; ++i)
            processEnded(int32_t(uint32_t(events[i].data.u64)), int(events[i].data.u64 >> 32));
    } while (count == kBatch);
}

void WorkspaceBackend::processEnded(int32_t pid, int exitFd)
{
    {
        std::lock_guard lock(mutex);
        auto it = processes.find(pid);
        if (it == processes.end() || it->second.terminated || it->second.exitFd != exitFd) return;
        it->second.terminated = true;
        if (it->second.exitWatch) {
            // Called from the notifier's own signal: it goes once control is back in the loop, and
            // stops watching before its descriptor closes.
            it->second.exitWatch->setEnabled(false);
            it->second.exitWatch.release()->deleteLater();
        } else {
            ::epoll_ctl(exitPoll, EPOLL_CTL_DEL, exitFd, nullptr);
        }
        ::close(exitFd);
        it->second.exitFd = -1;
    }
    postApplication(notifications::kWorkspaceDidTerminateApplication, pid);
}

const WorkspaceBackend::Process* WorkspaceBackend::find(const RunningApplication& app) const
{
    auto it = processes.find(app.processIdentifier());
    if (it == processes.end() || it->second.startTime != app.launchToken()) return nullptr;
    return &it->second;
}

std::vector<ClientWindow> WorkspaceBackend::windowsOf(int32_t pid) const
{
    return table.frontToBackOf(pid);
}

std::vector<RunningApplication> WorkspaceBackend::runningApplications()
{
    std::vector<std::pair<uint64_t, int32_t>> live;
    {
        std::lock_guard lock(mutex);
        for (const auto& [pid, p] : processes)
            if (!p.terminated) live.emplace_back(p.startTime, pid);
    }
    std::sort(live.begin(), live.end());
    std::vector<RunningApplication> out;
    for (const auto& [started, pid] : live) out.emplace_back(pid, started);
    return out;
}

std::optional<RunningApplication> WorkspaceBackend::frontmostApplication()
{
    const auto active = table.activeWindow();
    return active ? runningApplication(active->pid) : std::nullopt;
}

std::optional<RunningApplication> WorkspaceBackend::runningApplication(int32_t pid)
{
    std::lock_guard lock(mutex);
    auto it = processes.find(pid);
    if (it == processes.end() || it->second.terminated) return std::nullopt;
    return RunningApplication(pid, it->second.startTime);
}

std::vector<RunningApplication> WorkspaceBackend::runningApplications(const QString& bundleIdentifier)
{
    std::vector<RunningApplication> out;
    for (const RunningApplication& app : runningApplications()) {
        std::lock_guard lock(mutex);
        const Process* p = find(app);
        if (p && p->bundleIdentifier == bundleIdentifier) out.push_back(app);
    }
    return out;
}

std::optional<ApplicationInfo> WorkspaceBackend::applicationInfo(const RunningApplication& app)
{
    ApplicationInfo info;
    {
        std::lock_guard lock(mutex);
        const Process* p = find(app);
        if (!p) return std::nullopt;
        info.pid = p->pid;
        info.bundleIdentifier = p->bundleIdentifier;
        info.localizedName = p->name;
        info.bundlePath = p->path;
        info.isTerminated = p->terminated;
    }
    const auto windows = windowsOf(info.pid);
    const bool ordinary = std::any_of(windows.begin(), windows.end(), [](const ClientWindow& w) { return w.layer == 0; });
    info.activationPolicy = ordinary || windows.empty() ? workspace::ActivationPolicy::regular
                                                        : workspace::ActivationPolicy::prohibited;
    info.isHidden = !windows.empty() &&
                    std::all_of(windows.begin(), windows.end(), [](const ClientWindow& w) { return w.hidden; });
    const auto active = table.activeWindow();
    info.isActive = !info.isTerminated && active && active->pid == info.pid;
    return info;
}

std::optional<QImage> WorkspaceBackend::applicationIcon(const RunningApplication& app)
{
    std::optional<QString> path;
    std::optional<QImage> fromEntry;
    {
        std::lock_guard lock(mutex);
        const Process* p = find(app);
        if (!p) return std::nullopt;
        path = p->path;
        fromEntry = p->entryIcon;
    }
    if (!fromEntry) {
        // Looked up once per launch, outside the lock: the lookup may take a while. An app known
        // only by its window class has no entry to ask.
        const std::optional<DesktopEntry> entry = path ? desktopEntryAt(*path) : std::nullopt;
        fromEntry = entry ? entryIcon(*entry) : QImage();
        std::lock_guard lock(mutex);
        auto it = processes.find(app.processIdentifier());
        if (it != processes.end() && it->second.startTime == app.launchToken()) it->second.entryIcon = fromEntry;
    }
    // The entry's picture comes before the windows' because a window manager may put a stand-in of
    // its own on a window that carries no icon (openbox sets its generic window picture as the
    // window's _NET_WM_ICON), which would hide the app's real icon.
    if (!fromEntry->isNull()) return fromEntry;
    if (std::optional<QImage> icon = windowIcon(app.processIdentifier())) return icon;
    std::lock_guard lock(mutex);
    auto it = processes.find(app.processIdentifier());
    if (it == processes.end() || it->second.startTime != app.launchToken()) return std::nullopt;
    Process& p = it->second;
    if (p.letterTile.isNull()) {
        const std::pair<QString, QString> key{p.name.value_or(QString()), p.bundleIdentifier.value_or(QString())};
        QImage& tile = letterTiles[key];
        if (tile.isNull()) tile = workspace::letterTile(key.first, key.second);
        p.letterTile = tile;
    }
    return p.letterTile;
}

std::optional<QImage> WorkspaceBackend::windowIcon(int32_t pid) const
{
    for (const ClientWindow& w : windowsOf(pid))
        if (QImage icon = icons.icon(w.xid); !icon.isNull()) return icon;
    return std::nullopt;
}

bool WorkspaceBackend::activate(const RunningApplication& app, uint32_t)
{
    const auto windows = windowsOf(app.processIdentifier());
    return !windows.empty() && runningApplication(app.processIdentifier()) == app &&
           windowServer.activate(windows.front().number);
}

bool WorkspaceBackend::hide(const RunningApplication& app)
{
    if (runningApplication(app.processIdentifier()) != app) return false;
    // No application hiding on X11: its windows are minimized.
    for (const ClientWindow& w : windowsOf(app.processIdentifier())) windowServer.minimize(w.number);
    return true;
}

bool WorkspaceBackend::unhide(const RunningApplication& app)
{
    if (runningApplication(app.processIdentifier()) != app) return false;
    auto windows = windowsOf(app.processIdentifier());
    // Every window is asked back, not only those the table knows as minimized: keys are handled
    // before the property changes queued behind them, so a hide pressed a moment ago may not have
    // reached the table yet. Back to front, so that the one that was in front ends in front.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) windowServer.activate(it->number);
    return true;
}

} // namespace velmor::x11
