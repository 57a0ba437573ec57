// What confirming a card costs the main thread: SkyLight::focus reads the process's serial number,
// the current Space and the window's Spaces, writes one focus record and queues the sequence. The
// sequences themselves run on the accessibility-commands queue and are drained outside the timing.
#include "inventory/SkyLight.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/sim/Desktop.h"
#include "services/AppServices.h"

#include <benchmark/benchmark.h>

namespace {

using namespace velmor;

// Mail (501) with 101 on the current Space 11 and 102 on Space 12; Notes (502) frontmost.
void populate(sim::Desktop& d)
{
    d.setQuiet(true);
    d.addDisplay({.id = 1, .frame = {0, 0, 1440, 900}}).addSpace({.id = 11, .display = 1}).addSpace({.id = 12, .display = 1});
    d.launchApp({.pid = 501, .name = QStringLiteral("Mail")});
    d.launchApp({.pid = 502, .name = QStringLiteral("Notes"), .frontmost = true});
    d.openWindow({.wid = 101, .pid = 501, .title = QStringLiteral("Inbox"), .spaces = {11}})
        .openWindow({.wid = 102, .pid = 501, .title = QStringLiteral("Archive"), .spaces = {12}})
        .openWindow({.wid = 201, .pid = 502, .title = QStringLiteral("Notes"), .spaces = {11}});
}

// Arg 0: a window on the current Space; 1: a window on another Space (captures the front app too).
void BM_SkyLightFocusCallerCost(benchmark::State& state)
{
    dispatch::VirtualTimeEnvironment time;
    sim::Desktop desktop;
    populate(desktop);
    desktop.install();
    AppServices services;
    const bool crossSpace = state.range(0) == 1;
    const uint32_t wid = crossSpace ? 102 : 101;
    // The elements are cached, as after the panel's inventory, so the drained sequences stay short.
    dispatch::Queue inventory;
    {
        std::lock_guard lock(SkyLight::lock());
        inventory = SkyLight::inventoryQueue(501);
    }
    inventory.async([] {
        for (uint32_t w : {101u, 102u}) SkyLight::resolveElement(501, w, SkyLight::repairGeneration(501));
    });
    time.fastForwardBy(1.0);
    if (!SkyLight::cachedElement(501, wid)) state.SkipWithError("no element for the window");

    bool unminimize = false;
    int64_t sinceDrain = 0;
    for (auto _ : state) {
        // Alternating the flag keeps every request out of the repeat swallow.
        unminimize = !unminimize;
        benchmark::DoNotOptimize(SkyLight::focus(wid, 501, std::nullopt, unminimize, crossSpace));
        if (++sinceDrain == 512) {
            state.PauseTiming();
            time.fastForwardBy(1.0);
            sinceDrain = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_SkyLightFocusCallerCost)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
