// The window-server layer on its hot paths: the global snapshot the switcher takes for every
// all-apps panel, and the Lanczos downscale of a capture on the thumbnail path.
#include "inventory/SkyLight.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/graphics/Lanczos.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/WindowRenderer.h"
#include "platform/windowserver/WindowServer.h"
#include "services/AppServices.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

namespace {

using namespace velmor;

// 4 displays with 3 Spaces each (the third of each a full-screen Space), 50 apps with 20 windows
// each spread over the Spaces, every seventh minimized, plus a menu-bar-layer surface per app.
void populateBusyDesktop(sim::Desktop& d)
{
    d.setQuiet(true);
    for (uint32_t display = 1; display <= 4; ++display) {
        d.addDisplay({.id = display, .frame = {double(display - 1) * 1440, 0, 1440, 900}});
        for (int k = 0; k < 3; ++k)
            d.addSpace({.id = display * 10 + k, .display = display, .type = k == 2 ? sim::kSpaceFullScreen : sim::kSpaceDesktop});
    }
    uint32_t wid = 1000;
    for (int a = 0; a < 50; ++a) {
        const int32_t pid = 501 + a;
        d.launchApp({.pid = pid, .name = QStringLiteral("App%1").arg(a)});
        for (int w = 0; w < 20; ++w, ++wid) {
            const uint64_t space = (1 + wid % 4) * 10 + wid % 3;
            d.openWindow({.wid = wid, .pid = pid, .title = QStringLiteral("W%1").arg(w), .spaces = {space},
                          .minimized = wid % 7 == 0});
        }
        d.openWindow({.wid = 50000 + uint32_t(a), .pid = pid, .frame = {0, 0, 40, 22}, .layer = 25});
    }
}

void BM_SkyLightGlobalSnapshot1000Windows(benchmark::State& state)
{
    dispatch::VirtualTimeEnvironment time;
    sim::Desktop desktop;
    populateBusyDesktop(desktop);
    desktop.install();
    AppServices services;
    size_t windows = 0;
    for (auto _ : state) {
        auto snapshot = SkyLight::globalWindowSnapshotSync();
        windows = snapshot ? snapshot->tagsByWid.size() : 0;
        benchmark::DoNotOptimize(snapshot);
    }
    state.counters["layer0Windows"] = double(windows);
}
BENCHMARK(BM_SkyLightGlobalSnapshot1000Windows)->Unit(benchmark::kMillisecond);

// A 2880×1800 capture (a 1440×900 window on a Retina display) to a 448×280 thumbnail.
const QImage& retinaCapture()
{
    static const QImage image = sim::WindowRenderer::render(4242, QSize(2880, 1800));
    return image;
}
constexpr double kThumbnailScale = 448.0 / 2880.0;

void BM_SkyLightLanczosDownscale2880To448(benchmark::State& state)
{
    const QImage& source = retinaCapture();
    for (auto _ : state) benchmark::DoNotOptimize(graphics::lanczosScale(source, kThumbnailScale));
}
BENCHMARK(BM_SkyLightLanczosDownscale2880To448)->Unit(benchmark::kMillisecond);

// Each set of inner loops on its own (0 portable, 1 AVX2, 2 AVX-512; the portable ones where the
// processor lacks the width).
void BM_SkyLightLanczosKernelDownscale2880To448(benchmark::State& state)
{
    const graphics::LanczosKernel kernels[] = {graphics::LanczosKernel::portable, graphics::LanczosKernel::avx2,
                                               graphics::LanczosKernel::avx512};
    const QImage& source = retinaCapture();
    for (auto _ : state)
        benchmark::DoNotOptimize(graphics::lanczosScale(source, kThumbnailScale, kernels[state.range(0)]));
}
BENCHMARK(BM_SkyLightLanczosKernelDownscale2880To448)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_SkyLightQtSmoothDownscale2880To448(benchmark::State& state)
{
    const QImage& source = retinaCapture();
    for (auto _ : state)
        benchmark::DoNotOptimize(source.scaled(QSize(448, 280), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}
BENCHMARK(BM_SkyLightQtSmoothDownscale2880To448)->Unit(benchmark::kMillisecond);

double cpuMilliseconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Both on the same image in the same run, alternating, so the ratio compares like with like. Qt
// spreads a large smooth scale over its thread pool: "ratio" compares elapsed times, "cpuRatio" our one
// thread's time with the time of all of Qt's threads.
void BM_SkyLightLanczosToQtSmoothRatio(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const QImage& source = retinaCapture();
    double lanczos = 0, qt = 0, lanczosCpu = 0, qtCpu = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const double c0 = cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID);
        benchmark::DoNotOptimize(graphics::lanczosScale(source, kThumbnailScale));
        const double c1 = cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID);
        const auto t1 = Clock::now();
        const double p0 = cpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID);
        benchmark::DoNotOptimize(source.scaled(QSize(448, 280), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        const double p1 = cpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID);
        const auto t2 = Clock::now();
        lanczos += std::chrono::duration<double, std::milli>(t1 - t0).count();
        qt += std::chrono::duration<double, std::milli>(t2 - t1).count();
        lanczosCpu += c1 - c0;
        qtCpu += p1 - p0;
    }
    const double n = double(state.iterations());
    state.counters["lanczos_ms"] = lanczos / n;
    state.counters["qtSmooth_ms"] = qt / n;
    state.counters["ratio"] = qt > 0 ? lanczos / qt : 0;
    state.counters["lanczosCpu_ms"] = lanczosCpu / n;
    state.counters["qtSmoothCpu_ms"] = qtCpu / n;
    state.counters["cpuRatio"] = qtCpu > 0 ? lanczosCpu / qtCpu : 0;
}
BENCHMARK(BM_SkyLightLanczosToQtSmoothRatio)->Unit(benchmark::kMillisecond);

} // namespace
