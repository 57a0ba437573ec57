#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RealExecutor.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

namespace dispatch = velmor::dispatch;

namespace {

// Virtual time: schedule N delayed main-queue tasks spread over one second, then run them all (in
// one environment, as a test fixture has).
void BM_DispatchVirtualDelayedTasks(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    dispatch::VirtualTimeEnvironment env;
    for (auto _ : state) {
        auto main = dispatch::main();
        long long ran = 0;
        for (int i = 0; i < count; ++i)
            main.asyncAfter(static_cast<double>(i % 1000) * 0.001, [&ran] { ++ran; });
        env.fastForwardBy(1.0);
        if (ran != count)
            state.SkipWithError("not every task ran");
        benchmark::DoNotOptimize(ran);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_DispatchVirtualDelayedTasks)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

// Virtual time: the same on serial queues, where every switch between queues is a hand-over of the
// baton between OS threads.
void BM_DispatchVirtualSerialQueueTasks(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    dispatch::VirtualTimeEnvironment env;
    std::vector<dispatch::Queue> queues;
    for (int i = 0; i < 4; ++i)
        queues.push_back(dispatch::queue("bench"));
    for (auto _ : state) {
        long long ran = 0;
        for (int i = 0; i < count; ++i)
            queues[static_cast<size_t>(i % 4)].asyncAfter(static_cast<double>(i % 1000) * 0.001, [&ran] { ++ran; });
        env.fastForwardBy(1.0);
        if (ran != count)
            state.SkipWithError("not every task ran");
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_DispatchVirtualSerialQueueTasks)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Real executor: async to a serial queue, which posts back to main; the round trip's median.
void BM_DispatchRealRoundTrip(benchmark::State& state)
{
    dispatch::RealExecutor executor;
    auto q = dispatch::queue("bench.roundTrip");
    std::vector<double> samples;
    samples.reserve(100000);
    for (auto _ : state) {
        bool back = false;
        const auto start = std::chrono::steady_clock::now();
        q.async([&back] { dispatch::main().async([&back] { back = true; }); });
        while (!back)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(samples.begin(), samples.end());
    if (!samples.empty()) {
        state.counters["median_us"] = samples[samples.size() / 2];
        state.counters["p99_us"] = samples[samples.size() * 99 / 100];
    }
}
BENCHMARK(BM_DispatchRealRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace
