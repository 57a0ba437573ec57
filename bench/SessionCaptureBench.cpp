// A session's capture: the progressive start at an opening with 50 cards (it runs on the hot key's
// path), the captures one session makes with a cold and a warm cache and the virtual time until the
// visible page is fully pictured, and the main thread's share of one applied batch of 8 (fits
// included).
#include "platform/defaults/Defaults.h"
#include "platform/defaults/MemoryDomains.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/notifications/InstalledCenters.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/WindowRenderer.h"
#include "platform/windowserver/Constants.h"
#include "services/AppServices.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelContent.h"
#include "switcher/PanelWindows.h"
#include "switcher/ThumbnailCapture.h"
#include "thumbnails/SwitcherCaptureTrace.h"

#include "SimBenchWorld.h"
#include "model/AXWindowInfo.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

namespace {

using namespace velmor;
using Images = std::vector<std::optional<QImage>>;

constexpr int32_t kPid = 501;

// `count` windows of one app, and an open panel of 8-card pages over their cards.
struct SessionWorld : SimBenchWorld {
    explicit SessionWorld(int count)
    {
        cards = openOneAppWindows(kPid, count, 1440.0, 900.0);
        AppWindowSwitcher& s = AppWindowSwitcher::shared();
        s.session().cardsForTesting() = cards;
        s.session().thumbnailsForTesting().assign(cards.size(), std::nullopt);
        s.session().select(0);
        s.session().setThumbHeight(165);
        s.panelWindows().setSwitcherWindowForTesting(std::make_shared<SwitcherPanel>(platform::ScreenRect{0, 0, 1068, 600}));
    }
    std::vector<AXWindowInfo> cards;
};

void BM_StartProgressiveCaptureAtOpen50Cards(benchmark::State& state)
{
    SessionWorld world(50);
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    for (auto _ : state) {
        s.thumbnailCapture().startProgressiveCapture(s.session().cards(), s.session().setGenerationForTesting(s.session().generation() + 1));
        state.PauseTiming();
        s.thumbnailCapture().cancelAllCaptureTasks();
        world.time.fastForwardBy(1.0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartProgressiveCaptureAtOpen50Cards)->Unit(benchmark::kMicrosecond);

// One session over 40 windows at 30 ms per capture, idle limit 15, first with a cold cache, then
// a second session with the cache the first one left.
void BM_SessionCapturesColdThenWarm(benchmark::State& state)
{
    int cold = 0;
    int warm = 0;
    double fastMs = 0;
    double chosenMs = 0;
    for (auto _ : state) {
        SessionWorld world(40);
        AppWindowSwitcher& s = AppWindowSwitcher::shared();
        world.desktop.faults().add({.service = QStringLiteral("windowserver"), .call = QStringLiteral("hwCaptureWindowList"),
                                    .cost = 0.03});
        // The windows the capture paths took, and when the trace reports the page's fast pictures and
        // its upgrade written into the cards (the first session's).
        int captured = 0;
        std::map<QString, double> appliedAt;
        SwitcherCaptureTrace::shared().setSink([&](const QString& event, const platform::ValueDict& fields) {
            if (event == u"captured") ++captured;
            if (event == u"applied") appliedAt.emplace(fields.at(QStringLiteral("by")).asString().value_or(QString()), world.time.uptime());
        });
        const double start = world.time.uptime();
        s.thumbnailCapture().startProgressiveCapture(s.session().cards(), s.session().setGenerationForTesting(s.session().generation() + 1));
        world.time.fastForwardBy(30.0);
        cold = captured;
        fastMs = (appliedAt[QStringLiteral("progressive")] - start) * 1000;
        chosenMs = (appliedAt[QStringLiteral("upgrade")] - start) * 1000;

        s.session().thumbnailsForTesting().assign(s.session().cards().size(), std::nullopt);
        s.thumbnailCapture().startProgressiveCapture(s.session().cards(), s.session().setGenerationForTesting(s.session().generation() + 1));
        world.time.fastForwardBy(30.0);
        warm = captured - cold;
        SwitcherCaptureTrace::shared().setSink(nullptr);
        s.thumbnailCapture().cancelAllCaptureTasks();
    }
    state.counters["coldCaptures"] = cold;
    state.counters["coldLimit"] = 2 * 8 + 2 * 15;
    state.counters["warmCaptures"] = warm;
    state.counters["virtualPageFast_ms"] = fastMs;
    state.counters["virtualPageAtChosenQuality_ms"] = chosenMs;
}
BENCHMARK(BM_SessionCapturesColdThenWarm)->Unit(benchmark::kMillisecond)->Iterations(3);

// The main thread's work for one batch of 8 raw captures reaching the cards: the fits and the write
// into the cards; with range(2) also the refresh rule's reload of the panel. Raw sizes of a
// 1440×900 window as the paths take them: the fast pass (pixel scale 1, low), the chosen quality
// (medium) and a high capture. Until the first reload the panel has no screen and the cards fit at
// the fallback backing scale 2; the reload puts it on the 1× display.
void BM_ApplyCapturedBatchOf8WithFits(benchmark::State& state)
{
    SessionWorld world(8);
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    const QSize rawSize(int(state.range(0)), int(state.range(1)));
    const bool reload = state.range(2) != 0;
    Images raw;
    for (const AXWindowInfo& c : world.cards) raw.push_back(sim::WindowRenderer::render(c.windowID, rawSize));
    for (auto _ : state) {
        const Images fitted = s.thumbnailCapture().fittedThumbnails(world.cards, raw);
        if (s.thumbnailCapture().applyCapturedImages(world.cards, fitted, true) && reload) s.panelContent().reloadSwitcherContent(false);
    }
}
BENCHMARK(BM_ApplyCapturedBatchOf8WithFits)
    ->Args({224, 140, 0})
    ->Args({448, 280, 0})
    ->Args({896, 560, 0})
    ->Args({224, 140, 1})
    ->Args({448, 280, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
