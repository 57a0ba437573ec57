// The installed applications of an X11 desktop: 1,000 desktop entries in 10 data folders, each
// with the translations a packaged entry carries, scanned as the app pickers scan them: started on
// main, read on a global queue, the list handed back to main. The manual time is the wall time from
// the start to the list on main; "main_blocked_ms" is how long the start held the main thread.
#include "launcher/InstalledApp.h"
#include "platform/dispatch/RealExecutor.h"
#include "platform/workspace/Workspace.h"
#include "platform/x11/DesktopEntries.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

namespace {

using namespace velmor;

// A workspace that knows only its desktop entries, as the X11 workspace answers them.
class DesktopEntryWorkspace final : public workspace::Service {
public:
    explicit DesktopEntryWorkspace(x11::DesktopEntryEnvironment environment) : environment(std::move(environment)) {}
    // Scans the folders anew on every call and keeps no cache, so each iteration pays for the full
    // read. The result always holds a list, if perhaps an empty one.
    std::optional<std::vector<workspace::InstalledApplication>> installedApplications() override
    {
        std::vector<workspace::InstalledApplication> out;
        // The loop keeps the returned list alive until it ends, so the strings can be moved out of
        // its entries instead of copied.
        for (x11::DesktopEntry& e : x11::installedApplications(environment))
            out.push_back({std::move(e.id), std::move(e.name), std::move(e.path)});
        return out;
    }
    // From here on the answers are fixed and empty: no running applications, no success, no icon.
    // openApplication drops its completion without calling it, so this workspace suits a scan but
    // not code that waits for a launch.
    std::vector<workspace::RunningApplication> runningApplications() override { return {}; }
    std::optional<workspace::RunningApplication> frontmostApplication() override { return std::nullopt; }
    std::optional<workspace::RunningApplication> runningApplication(int32_t) override { return std::nullopt; }
    std::vector<workspace::RunningApplication> runningApplications(const QString&) override { return {}; }
    std::optional<workspace::ApplicationInfo> applicationInfo(const workspace::RunningApplication&) override { return std::nullopt; }
    bool activate(const workspace::RunningApplication&, uint32_t) override { return false; }
    bool hide(const workspace::RunningApplication&) override { return false; }
    bool unhide(const workspace::RunningApplication&) override { return false; }
    bool openURL(const QString&) override { return false; }
    std::optional<QString> urlForApplication(const QString&) override { return std::nullopt; }
    void openApplication(const QString&, const workspace::OpenConfiguration&, workspace::OpenCompletion) override {}
    QImage iconForFile(const QString&) override { return {}; }
    int32_t ownPid() override { return 0; }
    void setOwnActivationPolicy(workspace::ActivationPolicy) override {}
    workspace::ActivationPolicy ownActivationPolicy() override { return workspace::ActivationPolicy::accessory; }
    void activateOwn(bool) override {}
    bool isOwnActive() override { return false; }
    void terminateOwn() override {}

private:
    x11::DesktopEntryEnvironment environment;
};

// A packaged entry: its keys, an action group and the translations of its name and comment.
QByteArray packagedEntry(int i)
{
    // These 25 locales give an entry 50 translated lines, two for each locale, which make up most
    // of the text to parse. By the desktop entry standard the locale de_DE.UTF-8 set below matches
    // the plain "de" key, so entry 7 would show as "App 7 (de)".
    static const char* const kLocales[] = {"ar", "bg", "ca", "cs", "da", "de", "el", "es", "fi", "fr", "he", "hu",
                                           "it", "ja", "ko", "nb", "nl", "pl", "pt_BR", "ru", "sv", "tr", "uk", "zh_CN", "zh_TW"};
    QByteArray text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
    text += "Name=App " + QByteArray::number(i) + "\n";
    text += "GenericName=Bench application\nComment=An application of the scan benchmark\n";
    for (const char* locale : kLocales) {
        text += QByteArray("Name[") + locale + "]=App " + QByteArray::number(i) + " (" + locale + ")\n";
        text += QByteArray("Comment[") + locale + "]=An application of the scan benchmark (" + locale + ")\n";
    }
    text += "Exec=bench-app-" + QByteArray::number(i) + " %U\nIcon=bench-app\nTerminal=false\n";
    text += "Categories=Utility;\nKeywords=bench;scan;\nStartupNotify=true\nMimeType=text/plain;\n";
    // The action group has a Name and an Exec of its own. A parser that ignored group headers
    // would take "New window" for the application's name.
    text += "\n[Desktop Action New]\nName=New window\nExec=bench-app-" + QByteArray::number(i) + " --new\n";
    return text;
}

void BM_DesktopEntryScanThousand(benchmark::State& state)
{
    // Runs the scan in real time, on real queues, since the figure wanted is the wall time of
    // reading files. Results for main arrive through the Qt event loop that the wait below turns.
    dispatch::RealExecutor executor;
    QTemporaryDir root;
    x11::DesktopEntryEnvironment environment;
    for (int f = 0; f < 10; ++f) {
        const QString folder = root.filePath(QStringLiteral("data%1/applications").arg(f));
        QDir().mkpath(folder);
        environment.applicationFolders << folder;
        // Folder 3 holds entries 300 to 399, and so on, so no ID occurs in two folders. By the
        // standard an entry hides those of the same ID in later folders, and repeated IDs would
        // bring the count below 1,000.
        for (int i = f * 100; i < (f + 1) * 100; ++i) {
            QFile file(QDir(folder).filePath(QStringLiteral("org.bench.App%1.desktop").arg(i)));
            file.open(QIODevice::WriteOnly);
            file.write(packagedEntry(i));
        }
    }
    // The entries carry no OnlyShowIn or NotShowIn key, so the desktop's name rules none of them
    // out.
    environment.currentDesktops = {QStringLiteral("XFCE")};
    environment.localeNames = {QStringLiteral("de_DE.UTF-8")};
    DesktopEntryWorkspace workspace(environment);
    // The installed pointer refers to a local object, so the previous service is kept and put back
    // before this function returns.
    workspace::Service* previous = workspace::install(&workspace);

    size_t found = 0;
    double blockedSeconds = 0;
    for (auto _ : state) {
        bool done = false;
        QElapsedTimer wall;
        wall.start();
        // The callback writes to locals by reference. That holds because the iteration does not
        // end until done is set, and the callback sets it as its last step.
        InstalledApp::scanInstalledAppsAsync([&](std::vector<InstalledApp> apps) {
            found = apps.size();
            done = true;
        });
        // Read as soon as the start returns and before any event is processed, so it covers just
        // the time the call held main. The largest value over the iterations is kept, as an
        // average would hide a single long stall.
        blockedSeconds = std::max(blockedSeconds, double(wall.nsecsElapsed()) * 1e-9);
        while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        // The same timer, still running since before the start, now also covers the reading and
        // the hand-over to main.
        state.SetIterationTime(double(wall.nsecsElapsed()) * 1e-9);
    }
    workspace::install(previous);
    // Checked after the loop, so it judges the last iteration's list. A scan that missed entries
    // would look fast, so its time is reported as an error instead.
    if (found != 1000) state.SkipWithError("the scan did not list the 1,000 entries");
    state.counters["apps"] = double(found);
    state.counters["main_blocked_ms"] = blockedSeconds * 1e3;
}
BENCHMARK(BM_DesktopEntryScanThousand)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
