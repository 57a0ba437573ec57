// The main window shown over an X11 desktop without a compositing manager, 1920×1080: from the
// request (the controller's showWindow) until its first frame is painted, in a window as large as
// what it draws (the dock and the hint, under the loading overlay's card), cut to that outline.
// Our windows are real Qt widgets through the Qt windowing (offscreen as bench.sh runs it, so the
// frame is the backing store's; with QT_QPA_PLATFORM=xcb they are real windows of the display, cut
// by the Shape extension); whether a compositor runs is the X server's answer. Wall-clock time, as a user
// waits for it; the median goes to a counter of its own. Skipped without an X11 display, or when a
// compositor runs on it.
#include "SimBenchWorld.h"
#include "app/MainWindowController.h"
#include "main-window/MainView.h"
#include "platform/screens/QtWindowing.h"
#include "platform/screens/Windowing.h"
#include "platform/x11/Connection.h"
#include "platform/x11/ScreenBackdrop.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace velmor;

// Notes that a widget got a paint event.
class PaintSeen final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
    bool painted = false;
};

void BM_X11MainWindowShownWithoutCompositorToFirstFrame(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("skipped: no X11 display");
        return;
    }
    auto opened = x11::Connection::open();
    if (!opened.connection) {
        state.SkipWithError(qPrintable(QStringLiteral("skipped: ") + opened.error));
        return;
    }
    x11::ScreenBackdrop backdrop(*opened.connection);
    backdrop.start();
    if (backdrop.compositing()) {
        state.SkipWithError("skipped: a compositing manager runs on this display");
        return;
    }
    SimBenchWorld world;
    world.desktop.addDisplay({.id = 1, .frame = {0, 0, 1920, 1080}});
    world.desktop.install();
    world.time.runUntilIdle();
    screens::QtWindowing windowing;
    screens::WindowingService* previous = screens::installWindowing(&windowing);
    windowing.setBackdrop(&backdrop);
    {
        MainWindowController controller;
        PaintSeen seen;
        controller.contentView()->installEventFilter(&seen);
        std::vector<double> millis;
        bool fitted = true;
        for (auto _ : state) {
            seen.painted = false;
            const auto start = std::chrono::steady_clock::now();
            controller.showWindow();
            QElapsedTimer waited;
            waited.start();
            while (!seen.painted && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const auto end = std::chrono::steady_clock::now();
            millis.push_back(std::chrono::duration<double, std::milli>(end - start).count());
            state.SetIterationTime(std::chrono::duration<double>(end - start).count());
            state.PauseTiming();
            // Shown in a window of what it draws, much smaller than the screen.
            const QWidget* shown = controller.contentView()->window();
            fitted &= seen.painted && shown != controller.contentView() && shown->width() * shown->height() < 1920 * 1080 / 4;
            controller.close();
            QCoreApplication::processEvents();
            world.time.fastForwardBy(1.0);
            state.ResumeTiming();
        }
        controller.contentView()->removeEventFilter(&seen);
        if (!fitted) state.SkipWithError("the main window was not shown as large as what it draws");
        if (!millis.empty()) {
            std::sort(millis.begin(), millis.end());
            state.counters["median_ms"] = millis[millis.size() / 2];
        }
    }
    windowing.setBackdrop(nullptr);
    screens::installWindowing(previous);
}
BENCHMARK(BM_X11MainWindowShownWithoutCompositorToFirstFrame)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
