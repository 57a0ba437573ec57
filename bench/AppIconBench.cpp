// App icons on the real executor: rendering one workspace picture into a 52-point icon at scale 2
// (the work the user-initiated queue does per icon), and scrolling a list of 200 icon views while
// their icons load: the main thread's CPU time per frame (lookups, results arriving, painting).
#include "platform/defaults/MemoryDomains.h"
#include "platform/dispatch/RealExecutor.h"
#include "platform/notifications/InstalledCenters.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/FileIconPainter.h"
#include "services/AppServices.h"
#include "ui-kit/AppIconView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

using namespace velmor;

void BM_AppIconRender(benchmark::State& state)
{
    const QImage picture = sim::paintFileIcon(QStringLiteral("/Applications/Mail.app"));
    for (auto _ : state) benchmark::DoNotOptimize(AppIconView::renderIcon(picture, 52, 2));
}
BENCHMARK(BM_AppIconRender)->Unit(benchmark::kMicrosecond);

struct IconWorld {
    IconWorld()
    {
        desktop.install();
        desktop.recorder().setKeepsEntries(false);
        desktop.addDisplay({.id = 1, .scale = 2});
    }
    // The loads run on the user-initiated queue and deliver on main, as in the app.
    dispatch::RealExecutor executor;
    QTemporaryDir root;
    notifications::InstalledCenters centres;
    defaults::MemoryDomains defaults;
    sim::Desktop desktop{sim::Desktop::Options{.root = root.path()}};
    AppServices services;
};

constexpr int kViews = 200;
constexpr int kFramesPerSweep = 60;

// One iteration: a fresh list of 200 apps nobody has loaded yet comes on screen (200 cache lookups,
// 200 loads started) and is scrolled from top to bottom in 60 frames; each frame delivers the icons
// that arrived on main and paints the visible rows. The CPU column is the main thread's; "frame" is
// that time per frame (the first frame being the list coming on screen).
void BM_AppIconListScroll(benchmark::State& state)
{
    IconWorld world;
    int sweep = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QScrollArea area;
        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        rows->setSpacing(8);
        std::vector<AppIconView*> views;
        for (int i = 0; i < kViews; ++i) {
            const QString path = world.desktop.resolvePath(QStringLiteral("/Applications/S%1-%2.app").arg(sweep).arg(i));
            views.push_back(new AppIconView(path, 32));
            rows->addWidget(views.back());
        }
        area.setWidget(list);
        area.resize(320, 480);
        QImage frame(area.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        QScrollBar& bar = *area.verticalScrollBar();
        ++sweep;
        state.ResumeTiming();
        area.show();
        for (int f = 1; f <= kFramesPerSweep; ++f) {
            bar.setValue(bar.maximum() * f / kFramesPerSweep);
            QCoreApplication::processEvents();
            area.viewport()->render(&frame);
        }
        state.PauseTiming();
        // Let the loads still running finish before the list goes.
        while (std::any_of(views.begin(), views.end(), [](const AppIconView* v) { return !v->icon(); }))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.ResumeTiming();
    }
    state.counters["frame"] = benchmark::Counter(double(state.iterations()) * (kFramesPerSweep + 1),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AppIconListScroll)->Unit(benchmark::kMillisecond);

} // namespace
