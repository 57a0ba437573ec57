// The close effects on the processor: one frame of a 244 × 225-point card at 2× (its grid covers
// 304 × 285 points, 38 × 36 cells) for the shatter and the wipe, against a display frame of 16.7 ms;
// the renderer's preparation (snapshot copy and geometry) on its queue; and two effects drawn in
// one driver tick.
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/defaults/MemoryDomains.h"
#include "platform/notifications/InstalledCenters.h"
#include "platform/sim/Desktop.h"
#include "services/AppServices.h"
#include "switcher-views/SwitcherShatterDriver.h"
#include "switcher-views/SwitcherShatterRenderer.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <optional>

namespace {

using namespace velmor;
using Mode = SwitcherShatterRenderer::Mode;

constexpr double kCardWidth = 244;
constexpr double kCardHeight = 225;
constexpr double kScale = 2;

// The content view of a left shatter's panel: 30 + 150 points across, 110 above and below.
struct Geometry {
    QSizeF viewSize{kCardWidth + 180, kCardHeight + 220};
    QRectF cardRect{30, 110, kCardWidth, kCardHeight};
    QRectF gridRect = cardRect.adjusted(-30, -30, 30, 30);
};

QImage snapshot()
{
    QImage image(QSize(int((kCardWidth + 60) * kScale), int((kCardHeight + 60) * kScale)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const int m = int(30 * kScale);
    for (int y = m; y < image.height() - m; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = m; x < image.width() - m; ++x) row[x] = qRgba(40 + x % 200, 60 + y % 180, 90 + (x + y) % 150, 255);
    }
    return image;
}

// The render device is the platform's own unless a simulated desktop (which records every call)
// is asked for, as the driver needs a screen to pace by.
struct EffectWorld {
    dispatch::VirtualTimeEnvironment time;
    notifications::InstalledCenters centres;
    defaults::MemoryDomains domains;
    std::optional<sim::Desktop> desktop;
    AppServices services;

    explicit EffectWorld(bool withDesktop = false)
    {
        if (!withDesktop) return;
        desktop.emplace();
        desktop->install();
        desktop->addDisplay();
        time.runUntilIdle();
    }

    std::shared_ptr<SwitcherShatterRenderer> prepare(Mode mode, const QImage& image)
    {
        const Geometry g;
        std::shared_ptr<SwitcherShatterRenderer> out;
        SwitcherShatterRenderer::prepareQueue().async([&] {
            SwitcherShatterRenderer::prepare(image, mode, g.gridRect, g.viewSize, 0.5, g.cardRect, kScale,
                                             [&](std::shared_ptr<SwitcherShatterRenderer> r) { out = std::move(r); });
        });
        time.runUntilIdle();
        return out;
    }
};

// Frames across the whole animation, so early (whole cells) and late (small, faded ones) both count.
void BM_CloseEffectFrame(benchmark::State& state)
{
    EffectWorld world;
    const Mode mode = state.range(0) == 0 ? Mode::shatter(SwitcherCloseDirection::left)
                                          : Mode::wipe(SwitcherCloseDirection::topLeft);
    auto renderer = world.prepare(mode, snapshot());
    if (!renderer) return state.SkipWithError("no renderer");
    state.SetLabel(QStringLiteral("%1, %2 x %3 cells")
                       .arg(state.range(0) == 0 ? "shatter" : "wipe")
                       .arg(renderer->uniforms.cols)
                       .arg(renderer->uniforms.rows)
                       .toStdString());
    int frame = 0;
    for (auto _ : state) {
        renderer->renderFrame(float(frame % 45) / 60);
        ++frame;
        benchmark::DoNotOptimize(renderer->metalLayer->contents().constBits());
    }
}
BENCHMARK(BM_CloseEffectFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The work of the prepare queue for one effect (texture upload, grid, buffers), device and
// pipeline already made by an earlier effect.
void BM_CloseEffectPrepare(benchmark::State& state)
{
    EffectWorld world;
    const QImage image = snapshot();
    const Geometry g;
    world.prepare(Mode::shatter(SwitcherCloseDirection::left), image);
    for (auto _ : state) {
        SwitcherShatterRenderer::prepareQueue().sync([&] {
            SwitcherShatterRenderer::prepare(image, Mode::shatter(SwitcherCloseDirection::left), g.gridRect,
                                             g.viewSize, 0.5, g.cardRect, kScale, [](auto) {});
        });
        state.PauseTiming();
        world.time.runUntilIdle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CloseEffectPrepare)->Unit(benchmark::kMillisecond);

// One driver tick with two running effects (a shatter and a wipe): the refresh schedules one frame
// block, which draws both.
void BM_CloseEffectDriverTickTwoEffects(benchmark::State& state)
{
    EffectWorld world(true);
    auto a = world.prepare(Mode::shatter(SwitcherCloseDirection::left), snapshot());
    auto b = world.prepare(Mode::wipe(SwitcherCloseDirection::left), snapshot());
    if (!a || !b) return state.SkipWithError("no renderer");
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& r : {a, b}) {
            r->started = true;
            r->startTime = dispatch::uptime() - 0.3;
        }
        SwitcherShatterDriver& driver = SwitcherShatterDriver::shared();
        driver.registerRenderer(a);
        driver.registerRenderer(b);
        state.ResumeTiming();
        world.time.fastForwardBy(1.0 / 60);
        state.PauseTiming();
        driver.remove(a.get());
        driver.remove(b.get());
        world.time.runUntilIdle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CloseEffectDriverTickTwoEffects)->Unit(benchmark::kMillisecond);

} // namespace
