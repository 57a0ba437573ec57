// Card pictures: fitting a 448×298 capture to a 224×165-pt canvas at 2×, the trim scan of a 448×330
// capture (content to the edges, a transparent border, nothing showing), and a sliver of a window
// (2×1000 pt): its bounded capture and its fit.
//
// A fit is one resampling into a picture whose memory the previous fits' dropped pictures hand on,
// so the loop pays no page faults for it.
#include "platform/defaults/MemoryDomains.h"
#include "platform/sim/WindowRenderer.h"
#include "platform/windowserver/Constants.h"
#include "thumbnails/ImageFit.h"

#include <benchmark/benchmark.h>

namespace {

using namespace velmor;

AXWindowInfo card(double width, double height)
{
    AXWindowInfo c;
    c.windowID = 101;
    c.cgWindowInfo = platform::ValueDict{
        {windowserver::kCGWindowBounds,
         platform::Value(platform::ValueDict{{"X", platform::Value(0.0)},
                                             {"Y", platform::Value(0.0)},
                                             {"Width", platform::Value(width)},
                                             {"Height", platform::Value(height)}})}};
    return c;
}

void BM_FitThumbnail(benchmark::State& state)
{
    defaults::MemoryDomains defaults;
    const QImage capture = sim::WindowRenderer::render(101, QSize(448, 298));
    const AXWindowInfo window = card(1200, 800);
    for (auto _ : state) benchmark::DoNotOptimize(fitThumbnail(capture, window, 165, 2));
}
BENCHMARK(BM_FitThumbnail)->Unit(benchmark::kMicrosecond);

// 0: content to every edge; 1: a 20-pixel transparent border; 2: nothing shows (every pixel read).
void BM_TrimScan(benchmark::State& state)
{
    const int kind = int(state.range(0));
    const QImage capture = kind == 2 ? sim::WindowRenderer::render(101, QSize(448, 330), {.transparent = true})
                                     : sim::WindowRenderer::render(101, QSize(448, 330), {.transparentMargin = kind * 20});
    for (auto _ : state) benchmark::DoNotOptimize(trimTransparentBorders(capture));
}
BENCHMARK(BM_TrimScan)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The capture a 2×1000-pt window asks for, and its fit. The counters give the pictures' bytes: the
// capture and the fitted canvas are all that is allocated.
void BM_FitSliverWindow(benchmark::State& state)
{
    defaults::MemoryDomains defaults;
    const PixelSize request = capturePixelSize(2.0, 2, 1000, 165);
    const QImage capture = sim::WindowRenderer::render(101, QSize(request.width, request.height));
    const AXWindowInfo window = card(2, 1000);
    QImage fitted;
    for (auto _ : state) {
        fitted = fitThumbnail(capture, window, 165, 2);
        benchmark::DoNotOptimize(fitted);
    }
    state.counters["captureMB"] = double(capture.sizeInBytes()) / 1e6;
    state.counters["fittedMB"] = double(fitted.sizeInBytes()) / 1e6;
    state.counters["requestW"] = request.width;
    state.counters["requestH"] = request.height;
}
BENCHMARK(BM_FitSliverWindow)->Unit(benchmark::kMillisecond);

} // namespace
