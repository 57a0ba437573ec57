#include "platform/x11/WorkspaceBackend.h"

#include "platform/notifications/NotificationCenter.h"
#include "platform/x11/DesktopEntries.h"
#include "platform/x11/WindowServerBackend.h"
#include "platform/x11/WindowTable.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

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

} // namespace

WorkspaceBackend::WorkspaceBackend(WindowTable& table, WindowServerBackend& windowServer, workspace::Service& fallback)
    : table(table), windowServer(windowServer), fallback(fallback)
{
}

WorkspaceBackend::~WorkspaceBackend()
{
    for (auto& [pid, p] : processes) {
        p.exitWatch.reset();
        if (p.exitFd >= 0) ::close(p.exitFd);
    }
}

int32_t WorkspaceBackend::ownPid() { return int32_t(QCoreApplication::applicationPid()); }

void WorkspaceBackend::windowAdded(const ClientWindow& w)
{
    if (w.pid <= 0) return;
    const uint64_t started = processStartTime(w.pid);
    if (started == 0) return; // already gone, or not a process of this machine
    {
        std::lock_guard lock(mutex);
        auto it = processes.find(w.pid);
        if (it != processes.end() && it->second.startTime == started && !it->second.terminated) return;
    }
    // A descriptor that becomes readable when the process ends, whoever its parent is.
    const int fd = int(::syscall(SYS_pidfd_open, w.pid, 0));
    if (fd < 0) return;
    Process p;
    p.pid = w.pid;
    p.startTime = started;
    p.exitFd = fd;
    if (auto entry = desktopEntryForClass(w.wmClass, w.wmInstance)) {
        p.bundleIdentifier = entry->id;
        p.name = entry->name.isEmpty() ? entry->id : entry->name;
        p.path = entry->path;
    } else if (!w.wmClass.isEmpty()) {
        p.bundleIdentifier = QStringLiteral("x11.wmclass.") + w.wmClass;
        p.name = w.wmClass;
    }
    p.exitWatch = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    const int32_t pid = w.pid;
    QObject::connect(p.exitWatch.get(), &QSocketNotifier::activated, p.exitWatch.get(), [this, pid] { processEnded(pid); });
    {
        std::lock_guard lock(mutex);
        auto it = processes.find(pid);
        if (it != processes.end()) {
            it->second.exitWatch.reset();
            if (it->second.exitFd >= 0) ::close(it->second.exitFd);
            processes.erase(it);
        }
        processes.emplace(pid, std::move(p));
    }
    if (announcing) postApplication(notifications::kWorkspaceDidLaunchApplication, pid);
}

void WorkspaceBackend::processEnded(int32_t pid)
{
    {
        std::lock_guard lock(mutex);
        auto it = processes.find(pid);
        if (it == processes.end() || it->second.terminated) return;
        it->second.terminated = true;
        // Called from the notifier's own signal: it goes once control is back in the loop, and
        // stops watching before its descriptor closes.
        it->second.exitWatch->setEnabled(false);
        it->second.exitWatch.release()->deleteLater();
        ::close(it->second.exitFd);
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
    std::vector<ClientWindow> out;
    for (const ClientWindow& w : table.frontToBack())
        if (w.pid == pid) out.push_back(w);
    return out;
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
    // Back to front, so that the one that was in front ends in front.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (it->hidden) windowServer.activate(it->number);
    return true;
}

} // namespace velmor::x11
