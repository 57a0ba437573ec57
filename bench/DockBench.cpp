// Auto-listen and the installed-apps scan: from a write of the Dock's preference file to the
// launcher list merged and its hot keys registered again (the 0.4 s debounce runs in virtual time,
// so the figure is the work: notice, read, merge, save, registration), a scan of 1,000 bundles, and
// a read of a real-size Dock file (30 kept apps, binary) with the checks made before parsing.

#include "launcher/DockAppStore.h"
#include "launcher/DockAutoListenManager.h"
#include "launcher/DockBarApp.h"
#include "launcher/InstalledApp.h"
#include "platform/defaults/MemoryDomains.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/notifications/InstalledCenters.h"
#include "platform/sim/BundleWriter.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/DockPreferencesWriter.h"
#include "platform/system/PropertyList.h"
#include "platform/system/PropertyListGuard.h"
#include "services/AppServices.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <memory>

namespace {

using namespace velmor;

struct DockWorld {
    dispatch::VirtualTimeEnvironment env;
    QTemporaryDir root;
    notifications::InstalledCenters centres;
    defaults::MemoryDomains domains;
    sim::Desktop desktop{sim::Desktop::Options{root.path()}};
    std::unique_ptr<AppServices> services;

    DockWorld()
    {
        desktop.install();
        env.runUntilIdle();
        services = std::make_unique<AppServices>();
    }
    ~DockWorld() { services.reset(); }
};

void DockFileWriteToHotKeys(benchmark::State& state)
{
    DockWorld world;
    std::vector<sim::DockPreferencesWriter::Tile> tiles;
    for (int i = 0; i < 10; ++i) {
        const QString name = QStringLiteral("App%1").arg(i);
        const QString path = world.desktop.resolvePath(QStringLiteral("/Applications/%1.app").arg(name));
        sim::BundleWriter::write(path, {QStringLiteral("com.bench.") + name, name});
        tiles.push_back({path, QStringLiteral("com.bench.") + name, name, std::nullopt});
    }
    const QString file = world.desktop.dockPreferencesPath();
    sim::DockPreferencesWriter::write(file, tiles);
    DockAutoListenManager::shared().start({});
    world.env.runUntilIdle();

    bool reversed = false;
    for (auto _ : state) {
        // Each write changes the order, so every round merges, saves and registers again.
        reversed = !reversed;
        std::vector<sim::DockPreferencesWriter::Tile> order = tiles;
        if (reversed) std::reverse(order.begin(), order.end());
        sim::DockPreferencesWriter::write(file, order);
        world.env.fastForwardBy(DockAutoListenManager::kDebounceInterval);
        const auto& apps = DockAppStore::shared().apps;
        if (apps.size() < 2 || apps[1].bundleID != order.front().bundleId) {
            state.SkipWithError("the write was not merged within the debounce");
            break;
        }
    }
}
BENCHMARK(DockFileWriteToHotKeys)->Unit(benchmark::kMillisecond);

void DockScanThousandBundles(benchmark::State& state)
{
    DockWorld world;
    // 1,000 bundles over the four folders, in groups of 50, half with binary Info.plist files.
    const QStringList folders = {QStringLiteral("/Applications"), QStringLiteral("Applications"),
                                 QStringLiteral("/System/Applications"),
                                 QStringLiteral("/System/Library/CoreServices/Applications")};
    for (int i = 0; i < 1000; ++i) {
        const QString path = world.desktop.resolvePath(
            QStringLiteral("%1/Group%2/App %3.app").arg(folders[i % 4]).arg(i / 50).arg(i));
        sim::BundleWriter::write(path, {QStringLiteral("com.bench.app%1").arg(i), QStringLiteral("App %1").arg(i), {},
                                        QStringLiteral("1.0"), i % 2 == 0});
    }
    size_t found = 0;
    for (auto _ : state) {
        std::vector<InstalledApp> apps = InstalledApp::scanInstalledApps();
        found = apps.size();
        benchmark::DoNotOptimize(apps);
    }
    state.counters["apps"] = static_cast<double>(found);
}
BENCHMARK(DockScanThousandBundles)->Unit(benchmark::kMillisecond);

// The Dock file of 30 kept apps whose bundles exist, binary as the Dock writes it.
QString writeThirtyAppDock(DockWorld& world)
{
    std::vector<sim::DockPreferencesWriter::Tile> tiles;
    for (int i = 0; i < 30; ++i) {
        const QString name = QStringLiteral("App%1").arg(i);
        const QString path = world.desktop.resolvePath(QStringLiteral("/Applications/%1.app").arg(name));
        sim::BundleWriter::write(path, {QStringLiteral("com.bench.") + name, name});
        tiles.push_back({path, QStringLiteral("com.bench.") + name, name, std::nullopt});
    }
    const QString file = world.desktop.dockPreferencesPath();
    sim::DockPreferencesWriter::write(file, tiles);
    return file;
}

// The file from disk through the checks and libplist into values.
void DockFileReadThirtyApps(benchmark::State& state)
{
    DockWorld world;
    const QString file = writeThirtyAppDock(world);
    QFile bytes(file);
    bytes.open(QIODevice::ReadOnly);
    state.counters["bytes"] = static_cast<double>(bytes.size());
    for (auto _ : state) {
        auto root = system::PropertyList::read(file);
        if (!root) {
            state.SkipWithError("the Dock file did not read");
            break;
        }
        benchmark::DoNotOptimize(root);
    }
}
BENCHMARK(DockFileReadThirtyApps)->Unit(benchmark::kMicrosecond);

// The checks alone, on the same bytes.
void DockFileChecksThirtyApps(benchmark::State& state)
{
    DockWorld world;
    QFile file(writeThirtyAppDock(world));
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    for (auto _ : state) {
        auto verdict = system::PropertyListGuard::check(bytes);
        benchmark::DoNotOptimize(verdict);
    }
}
BENCHMARK(DockFileChecksThirtyApps)->Unit(benchmark::kMicrosecond);

// The preference reader as auto-listen calls it: the file, then each item's bundle on disk.
void DockPersistentAppsThirtyApps(benchmark::State& state)
{
    DockWorld world;
    writeThirtyAppDock(world);
    size_t found = 0;
    for (auto _ : state) {
        auto apps = DockBarApp::loadPersistentApps();
        found = apps ? apps->size() : 0;
        benchmark::DoNotOptimize(apps);
    }
    state.counters["apps"] = static_cast<double>(found);
}
BENCHMARK(DockPersistentAppsThirtyApps)->Unit(benchmark::kMicrosecond);

} // namespace
