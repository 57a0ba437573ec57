// The main window's hot paths on the main thread, as its CPU time: the view shown to its first
// display at 2× (1440 × 875, 20 tiles, the loading overlay up); the dock's relayout after a list
// change of 50 apps and a hover's repaint; the app picker's filter per keystroke over 1,000 apps
// and its scan's share of main; the add dialog's first display at 2×.
#include "ThreadCpuTime.h"
#include "SimBenchWorld.h"
#include "launcher/DockApp.h"
#include "launcher/DockAppStore.h"
#include "main-window/AppPickerView.h"
#include "main-window/AppRouter.h"
#include "main-window/LauncherDock.h"
#include "main-window/MainView.h"
#include "main-window/MainViewLayer.h"
#include "main-window/SearchTextField.h"
#include "platform/events/AppEvent.h"
#include "platform/events/EventTypes.h"
#include "platform/sim/BundleWriter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace velmor;

constexpr QSize kMainSize{1440, 875};

// `count` launcher apps, every other one with a key and its display.
std::vector<DockApp> launcherApps(int count)
{
    std::vector<DockApp> apps;
    for (int i = 0; i < count; ++i) {
        DockApp a;
        a.name = QStringLiteral("App %1").arg(i);
        a.bundleID = QStringLiteral("com.bench.app%1").arg(i);
        a.path = QStringLiteral("/Applications/App %1.app").arg(i);
        if (i % 2 == 0) {
            a.keyCode = uint16_t(18 + i % 9);
            a.modifiers = events::kOptionFlag;
            a.keyDisplay = QStringLiteral("⌥%1").arg(i % 9 + 1);
        }
        apps.push_back(a);
    }
    return apps;
}

// The simulated desktop with one display and Space.
struct MainWorld {
    MainWorld()
    {
        world.desktop.addDisplay({.id = 1, .frame = {0, 0, 1440, 900}, .scale = 2}).addSpace();
        world.desktop.install();
        world.time.runUntilIdle();
    }
    void setApps(int count)
    {
        DockAppStore::shared().assignApps(launcherApps(count));
        world.time.fastForwardBy(1.0);
    }
    SimBenchWorld world;
};

// Renders `region` of `view` (all of it when empty) at 2× into `canvas`, as the backing store
// would take it.
void renderAt2x(QWidget& view, QImage& canvas, const QRegion& region = {})
{
    const QSize size = region.isEmpty() ? view.size() : region.boundingRect().size();
    if (canvas.size() != size * 2) {
        canvas = QImage(size * 2, QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(2);
    }
    canvas.fill(Qt::transparent);
    if (region.isEmpty()) view.render(&canvas);
    else view.render(&canvas, QPoint(), region);
}

std::unique_ptr<MainView> appearedView()
{
    auto view = std::make_unique<MainView>();
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(kMainSize);
    view->show();
    view->didAppear();
    return view;
}

// The main view made, shown and appearing (the loading overlay up), the dock measured on the next
// main turn, and the whole window drawn once at 2×. The view goes outside the clock.
void BM_MainViewShownToFirstDisplayAt2x(benchmark::State& state)
{
    MainWorld w;
    w.setApps(20);
    QImage canvas;
    bool loading = true;
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        std::unique_ptr<MainView> view = appearedView();
        w.world.time.runUntilIdle();
        renderAt2x(*view, canvas);
        state.SetIterationTime(threadCpuSeconds() - start);
        state.PauseTiming();
        loading &= view->isLoading();
        view.reset();
        w.world.time.fastForwardBy(1.0);
        state.ResumeTiming();
    }
    if (!loading) state.SkipWithError("the loading overlay was not up at the first display");
}
BENCHMARK(BM_MainViewShownToFirstDisplayAt2x)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// The launcher list changing between 50 and 49 apps under a shown main view: the store's write
// reaching the dock, which rebuilds its tiles and lays the row out (the spring's frames run later).
void BM_DockRelayoutAfterListChange50(benchmark::State& state)
{
    MainWorld w;
    w.setApps(50);
    std::unique_ptr<MainView> view = appearedView();
    w.world.time.fastForwardBy(1.0);
    const std::vector<DockApp> full = launcherApps(50);
    std::vector<DockApp> shorter = full;
    shorter.erase(shorter.begin() + 25);
    bool toShorter = true;
    bool followed = true;
    for (auto _ : state) {
        std::vector<DockApp> next = toShorter ? shorter : full;
        const double start = threadCpuSeconds();
        DockAppStore::shared().assignApps(std::move(next));
        w.world.time.runUntilIdle();
        state.SetIterationTime(threadCpuSeconds() - start);
        state.PauseTiming();
        followed &= view->dock().tiles().size() == (toShorter ? shorter.size() : full.size()) + 2;
        toShorter = !toShorter;
        w.world.time.fastForwardBy(1.0);
        state.ResumeTiming();
    }
    if (!followed) state.SkipWithError("the dock did not follow the list");
}
BENCHMARK(BM_DockRelayoutAfterListChange50)->Unit(benchmark::kMicrosecond)->UseManualTime();

// The pointer moving onto a tile of a 20-app dock and what the move marked for repainting (the
// tiles it leaves and enters, the label where it was and where it goes) drawn again at 2×, as the
// backing store would repaint it. Each iteration hovers the other of two tiles.
void BM_DockHoverRepaintAt2x(benchmark::State& state)
{
    MainWorld w;
    w.setApps(20);
    std::unique_ptr<MainView> view = appearedView();
    w.world.time.fastForwardBy(1.0);
    LauncherDock& dock = view->dock();
    QImage canvas;
    QImage framesCanvas;
    renderAt2x(*view, framesCanvas); // the window as shown: nothing left to repaint
    size_t tile = 3;
    bool labelled = true;
    for (auto _ : state) {
        const QPointF at = dock.tileFrame(tile).center();
        const double start = threadCpuSeconds();
        view->pointerMoved(at);
        renderAt2x(*view, canvas, dock.pendingRepaint());
        state.SetIterationTime(threadCpuSeconds() - start);
        state.PauseTiming();
        labelled &= dock.hoveredLabel().has_value();
        tile = tile == 3 ? 4 : 3;
        w.world.time.fastForwardBy(0.3);
        // The hover's frames, drawn as they were marked.
        renderAt2x(*view, framesCanvas, dock.pendingRepaint());
        state.ResumeTiming();
    }
    if (!labelled) state.SkipWithError("the hover showed no label");
}
BENCHMARK(BM_DockHoverRepaintAt2x)->Unit(benchmark::kMicrosecond)->UseManualTime();

// 1,000 installed bundles in /Applications.
void installThousandBundles(MainWorld& w)
{
    for (int i = 0; i < 1000; ++i)
        sim::BundleWriter::write(w.world.desktop.resolvePath(QStringLiteral("/Applications/Group%1/App %2.app").arg(i / 50).arg(i)),
                                 {QStringLiteral("com.bench.app%1").arg(i), QStringLiteral("App %1").arg(i), {}});
}

// One keystroke in the picker's search field over 1,000 apps: the filter and the list drawn again
// at 2×. The field types "App 1", "App 12", "App 123" and erases back, one character at a time.
void BM_PickerFilterKeystrokeThousandApps(benchmark::State& state)
{
    MainWorld w;
    installThousandBundles(w);
    AppPickerView picker([](const QString&, const QString&, const QString&) {});
    picker.setAttribute(Qt::WA_DontShowOnScreen);
    picker.resize(AppPickerView::kSize.toSize());
    picker.show();
    w.world.time.fastForwardBy(2.0);
    if (picker.isLoading() || picker.allApps().size() < 1000) return state.SkipWithError("the scan did not list the apps");
    const QString typed = QStringLiteral("App 123");
    std::vector<std::unique_ptr<QKeyEvent>> keystrokes;
    for (const QChar c : typed)
        keystrokes.push_back(std::make_unique<QKeyEvent>(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c)));
    for (int n = 0; n < typed.size(); ++n)
        keystrokes.push_back(std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier));
    QImage canvas;
    size_t next = 0;
    for (auto _ : state) {
        QKeyEvent& key = *keystrokes[next++ % keystrokes.size()];
        const double start = threadCpuSeconds();
        QCoreApplication::sendEvent(&picker.searchField(), &key);
        renderAt2x(picker, canvas);
        state.SetIterationTime(threadCpuSeconds() - start);
    }
    state.counters["apps"] = double(picker.allApps().size());
}
BENCHMARK(BM_PickerFilterKeystrokeThousandApps)->Unit(benchmark::kMicrosecond)->UseManualTime();

// One wheel notch over the picker's list of 1,000 apps, on the main view as the window hands it
// the event: the list moved and the picker drawn again at 2×. Down to the end, then back up.
void BM_PickerWheelNotchThousandApps(benchmark::State& state)
{
    MainWorld w;
    installThousandBundles(w);
    std::unique_ptr<MainView> view = appearedView();
    view->router().setAppPickerPresented(true);
    w.world.time.fastForwardBy(2.0);
    MainViewLayer* layer = view->layer(MainViewLayer::Kind::appPicker);
    auto* picker = layer ? dynamic_cast<AppPickerView*>(layer->content()) : nullptr;
    if (!picker || picker->isLoading() || picker->allApps().size() < 1000) return state.SkipWithError("the scan did not list the apps");
    const QPointF overList = layer->cardFrame().topLeft() + picker->listFrame().center();
    events::AppEvent notch;
    notch.type = events::kEventScrollWheel;
    notch.deltaY = notch.scrollingDeltaY = -1;
    QImage canvas;
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        if (!view->scrollWheel(overList, notch)) {
            notch.deltaY = notch.scrollingDeltaY = -notch.deltaY; // an end: turn back
            view->scrollWheel(overList, notch);
        }
        renderAt2x(*picker, canvas);
        state.SetIterationTime(threadCpuSeconds() - start);
    }
    state.counters["apps"] = double(picker->allApps().size());
}
BENCHMARK(BM_PickerWheelNotchThousandApps)->Unit(benchmark::kMicrosecond)->UseManualTime();

// A picker's showing with 1,000 bundles installed: main's CPU from its making to the list's
// arrival (the scan runs on its own queue); the wall time of the whole scan as a counter.
void BM_PickerScanThousandBundlesMainShare(benchmark::State& state)
{
    MainWorld w;
    installThousandBundles(w);
    double wallMs = 0;
    size_t listed = 1000;
    for (auto _ : state) {
        const auto wallStart = std::chrono::steady_clock::now();
        const double start = threadCpuSeconds();
        AppPickerView picker([](const QString&, const QString&, const QString&) {});
        while (picker.isLoading()) w.world.time.fastForwardBy(0.05);
        state.SetIterationTime(threadCpuSeconds() - start);
        wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
        listed = std::min(listed, picker.allApps().size());
    }
    if (listed < 1000) state.SkipWithError("the scan did not list the apps");
    state.counters["scanWallMs"] = wallMs;
}
BENCHMARK(BM_PickerScanThousandBundlesMainShare)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The add dialog asked for on a shown main view: its layer made and drawn at 2× (backdrop and card).
void BM_AddDialogFirstDisplayAt2x(benchmark::State& state)
{
    MainWorld w;
    w.setApps(8);
    std::unique_ptr<MainView> view = appearedView();
    w.world.time.fastForwardBy(1.0);
    QImage canvas;
    bool shown = true;
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        view->router().setAddAppRoute(AddAppRoute::manual());
        MainViewLayer* layer = view->layer(MainViewLayer::Kind::addApp);
        if (layer) renderAt2x(*layer, canvas);
        state.SetIterationTime(threadCpuSeconds() - start);
        state.PauseTiming();
        shown &= layer != nullptr;
        view->dismissTopLayer();
        w.world.time.fastForwardBy(1.0);
        state.ResumeTiming();
    }
    if (!shown) state.SkipWithError("no add dialog");
}
BENCHMARK(BM_AddDialogFirstDisplayAt2x)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
