// The per-app inventory on its hot paths: the all-apps panel builds every running app's inventory
// from one global snapshot; a hot key builds one app's inventory, with or without a snapshot.
#include "inventory/SkyLight.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/sim/Desktop.h"
#include "services/AppServices.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>

namespace {

using namespace velmor;

// One display with 10 Spaces: 1 to 8 ordinary desktops (1 current), 9 and 10 full-screen Spaces.
void addTenSpaces(sim::Desktop& d)
{
    d.addDisplay({.id = 1, .frame = {0, 0, 1440, 900}});
    for (uint64_t space = 1; space <= 10; ++space)
        d.addSpace({.id = space, .display = 1, .type = space > 8 ? sim::kSpaceFullScreen : sim::kSpaceDesktop});
}

// `apps` apps with `windows` windows each, spread over the Spaces; every seventh minimized.
void populate(sim::Desktop& d, int apps, int windows)
{
    d.setQuiet(true);
    addTenSpaces(d);
    uint32_t wid = 1000;
    for (int a = 0; a < apps; ++a) {
        const int32_t pid = 501 + a;
        d.launchApp({.pid = pid, .name = QStringLiteral("App%1").arg(a)});
        for (int w = 0; w < windows; ++w, ++wid)
            d.openWindow({.wid = wid, .pid = pid, .title = QStringLiteral("W%1").arg(w),
                          .spaces = {1 + uint64_t(wid % 10)}, .minimized = wid % 7 == 0});
    }
}

// A populated desktop in virtual time with the system's services, for one benchmark.
struct World {
    World(int apps, int windows)
    {
        populate(desktop, apps, windows);
        desktop.install();
        services.emplace(); // after the desktop is installed, as the app starts
    }
    dispatch::VirtualTimeEnvironment time;
    sim::Desktop desktop;
    std::optional<AppServices> services;
};

struct Calls {
    int fullLists = 0;
    int spaces = 0;
    int singleQueries = 0;
};

Calls countCalls(sim::Recorder& recorder)
{
    Calls out;
    for (const sim::CallRecord& c : recorder.calls("windowserver", "copyWindowInfo")) {
        const uint32_t option = c.arg("option").asUInt32().value_or(0);
        if (option == 0 || option == 1) ++out.fullLists;
        else ++out.singleQueries;
    }
    out.spaces = recorder.count("windowserver", "copySpacesForWindows");
    return out;
}

// Every app's inventory from one snapshot, as the all-apps panel asks for them. The snapshot is
// taken once before; the builds themselves must not ask for a window list or for Spaces.
void BM_InventoryFortyAppsFifteenWindowsOneSnapshot(benchmark::State& state)
{
    World world(40, 15);
    const auto snapshot = SkyLight::globalWindowSnapshotSync();
    size_t windows = 0;
    for (int32_t pid = 501; pid < 541; ++pid) SkyLight::buildInventory(pid, 0, false, &*snapshot); // registrations settle

    // One counted round, then the timed ones without the recorder's cost.
    world.desktop.recorder().setTraceReads(true);
    for (int32_t pid = 501; pid < 541; ++pid) SkyLight::buildInventory(pid, 0, false, &*snapshot);
    world.desktop.recorder().setTraceReads(false);
    const Calls calls = countCalls(world.desktop.recorder());
    for (auto _ : state) {
        windows = 0;
        for (int32_t pid = 501; pid < 541; ++pid)
            windows += SkyLight::buildInventory(pid, 0, false, &*snapshot).windows.size();
    }
    state.counters["windowsListed"] = double(windows);
    state.counters["windowListCallsPerRound"] = calls.fullLists;
    state.counters["spacesCallsPerRound"] = calls.spaces;
    state.counters["singleWindowQueriesPerRound"] = calls.singleQueries;
}
BENCHMARK(BM_InventoryFortyAppsFifteenWindowsOneSnapshot)->Unit(benchmark::kMillisecond);

// The same through SkyLight::inventories: one job per app queue, the completion on main.
void BM_InventoryFortyAppsThroughRequest(benchmark::State& state)
{
    World world(40, 15);
    const auto snapshot = std::make_shared<const SkyLight::GlobalWindowSnapshot>(*SkyLight::globalWindowSnapshotSync());
    std::vector<int32_t> pids;
    for (int32_t pid = 501; pid < 541; ++pid) pids.push_back(pid);
    size_t apps = 0;
    for (auto _ : state) {
        SkyLight::inventories(pids, snapshot, [&](std::map<int32_t, SkyLight::OtherSpaceInventory> values) {
            apps = values.size();
        });
        world.time.runUntilIdle();
    }
    state.counters["apps"] = double(apps);
}
BENCHMARK(BM_InventoryFortyAppsThroughRequest)->Unit(benchmark::kMillisecond);

// One app with 100 windows on 10 Spaces, built from a snapshot (0) or asking the window server
// itself (1), as a hot key's request does.
void BM_InventoryOneAppHundredWindowsTenSpaces(benchmark::State& state)
{
    World world(1, 100);
    const bool withSnapshot = state.range(0) == 0;
    const auto snapshot = SkyLight::globalWindowSnapshotSync();
    const SkyLight::GlobalWindowSnapshot* given = withSnapshot ? &*snapshot : nullptr;
    SkyLight::buildInventory(501, 0, false, given);
    size_t windows = 0;
    for (auto _ : state) windows = SkyLight::buildInventory(501, 0, false, given).windows.size();
    state.counters["windowsListed"] = double(windows);
}
BENCHMARK(BM_InventoryOneAppHundredWindowsTenSpaces)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
