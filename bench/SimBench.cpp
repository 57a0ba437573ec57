// The simulated desktop's cost per call, which bounds how fast tests of the sweeps and snapshots run.
#include "platform/ax/Accessibility.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/sim/Desktop.h"
#include "platform/windowserver/WindowServer.h"

#include <benchmark/benchmark.h>

namespace {

using namespace velmor;

// A display with two Spaces and `apps` apps of 10 windows each.
void populate(sim::Desktop& d, int apps)
{
    d.setQuiet(true);
    d.addDisplay().addSpace().addSpace();
    for (int a = 0; a < apps; ++a) {
        const int32_t pid = 501 + a;
        d.launchApp({.pid = pid, .name = QStringLiteral("App%1").arg(a)});
        for (int w = 0; w < 10; ++w)
            d.openWindow({.pid = pid, .title = QStringLiteral("W%1").arg(w), .spaces = {uint64_t(1 + w % 2)}});
    }
}

// One remote-token try at the default 20 µs cost: a sweep makes about 25 000 of these.
void BM_SimRemoteTokenTry(benchmark::State& state)
{
    dispatch::VirtualTimeEnvironment time;
    sim::Desktop desktop;
    populate(desktop, 5);
    desktop.install();
    uint64_t id = 2;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ax::createWithRemoteToken(ax::remoteToken(501, id)));
        id = id % 1000 + 1;
    }
}
BENCHMARK(BM_SimRemoteTokenTry);

// The full window list of a busy desktop (20 apps × 10 windows).
void BM_SimWindowListAll(benchmark::State& state)
{
    dispatch::VirtualTimeEnvironment time;
    sim::Desktop desktop;
    populate(desktop, 20);
    desktop.install();
    for (auto _ : state) benchmark::DoNotOptimize(windowserver::copyWindowInfo(windowserver::kCGWindowListOptionAll));
}
BENCHMARK(BM_SimWindowListAll);

} // namespace
