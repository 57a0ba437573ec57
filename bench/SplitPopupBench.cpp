// The split popups' main-thread paths: the split key up to the popup's state and panel ordered in
// (classic and ring, the drawing left out), one pointer move and one wheel step over the open ring,
// and the release up to the first frame write queued by the animator; and the drawing of the ring,
// the classic popup and the preview at 2 pixels per point. Times are the main thread's CPU time.
#include "MailPanelWorld.h"

#include "platform/ax/Accessibility.h"
#include "platform/defaults/Defaults.h"
#include "platform/events/Events.h"
#include "platform/sim/EventsBackend.h"
#include "split/RadialSplitSelection.h"
#include "split/SplitFrameAnimator.h"
#include "split/SplitLayoutSelection.h"
#include "split/SplitPreviewContainerView.h"
#include "split/SwitcherRadialSplitPopup.h"
#include "split/SwitcherSplitLayoutPopup.h"
#include "switcher/OpenSession.h"
#include "switcher/SplitController.h"
#include "switcher/WindowCommands.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

using namespace velmor;

double splitThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void openSplitWorld(SimBenchWorld& world, bool radial)
{
    openMailPanel(world, 12, false);
    defaults::set(QStringLiteral("switcher.splitLayoutStyle"), platform::Value(radial ? "radial" : "classic"));
    world.desktop.events().moveMouse({1280, 720});
    world.time.runUntilIdle();
}

void splitKeyBench(benchmark::State& state, bool radial)
{
    SimBenchWorld world;
    openSplitWorld(world, radial);
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    for (auto _ : state) {
        const double begin = splitThreadCpuSeconds();
        s.split().handleSplitKey(false);
        state.SetIterationTime(splitThreadCpuSeconds() - begin);
        state.PauseTiming();
        s.split().closeSplitLayoutPopup(true);
        world.time.runUntilIdle();
        state.ResumeTiming();
    }
}

void BM_SplitKeyOpensClassicPopup(benchmark::State& state) { splitKeyBench(state, false); }
BENCHMARK(BM_SplitKeyOpensClassicPopup)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_SplitKeyOpensRing(benchmark::State& state) { splitKeyBench(state, true); }
BENCHMARK(BM_SplitKeyOpensRing)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The pointer alternates between two sectors, so every hit changes the size and moves the preview.
void BM_RadialUpdateHit(benchmark::State& state)
{
    SimBenchWorld world;
    openSplitWorld(world, true);
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    s.split().handleSplitKey(false);
    bool right = false;
    for (auto _ : state) {
        state.PauseTiming();
        right = !right;
        world.desktop.events().moveMouse({right ? 1330.0 : 1230.0, 720});
        state.ResumeTiming();
        const double begin = splitThreadCpuSeconds();
        s.split().updateRadialHit();
        state.SetIterationTime(splitThreadCpuSeconds() - begin);
    }
}
BENCHMARK(BM_RadialUpdateHit)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Wheel steps up and down by turns, each changing both factors and moving the preview.
void BM_RadialHandleScroll(benchmark::State& state)
{
    SimBenchWorld world;
    openSplitWorld(world, true);
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    s.split().handleSplitKey(false);
    s.split().handleSplitKey(false); // a size, so the preview follows
    events::AppEvent event;
    event.type = events::kEventScrollWheel;
    event.hasPreciseScrollingDeltas = true;
    bool up = false;
    for (auto _ : state) {
        up = !up;
        event.scrollingDeltaY = up ? 24 : -24;
        const double begin = splitThreadCpuSeconds();
        s.split().handleRadialScroll(event);
        state.SetIterationTime(splitThreadCpuSeconds() - begin);
    }
}
BENCHMARK(BM_RadialHandleScroll)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The release with the classic popup on `left`: confirmation, the frame write's set-up and the
// animator's start, up to its first tick enqueuing a frame. The session closes on the way.
void BM_SplitReleaseToFirstFrame(benchmark::State& state)
{
    SimBenchWorld world;
    std::vector<AXWindowInfo> cards = world.openOneAppWindows(501, 3, 800, 600);
    for (AXWindowInfo& card : cards)
        card.window = ax::createWithRemoteToken(ax::remoteToken(501, world.desktop.window(card.windowID)->elementId));
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    bool nudge = false;
    for (auto _ : state) {
        state.PauseTiming();
        nudge = !nudge;
        world.desktop.moveWindow(1000, {nudge ? 300.0 : 200.0, 200, 800, 600});
        s.session().cardsForTesting() = cards;
        s.session().thumbnailsForTesting().assign(cards.size(), std::nullopt);
        s.session().select(0);
        s.panelWindows().showSwitcherPanel();
        s.split().handleSplitKey(false);
        world.time.runUntilIdle();
        state.ResumeTiming();
        const double begin = splitThreadCpuSeconds();
        s.split().confirmSplitOnRelease(SplitLayoutKind::left);
        if (const auto& animator = s.windowCommands().splitFrameAnimator()) animator->tick();
        state.SetIterationTime(splitThreadCpuSeconds() - begin);
        state.PauseTiming();
        world.time.fastForwardBy(1.0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SplitReleaseToFirstFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

// --- drawing, at 2 pixels per point ---

QImage splitCanvas(QSizeF points)
{
    QImage image((points * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    return image;
}

void renderSplitView(QWidget& view, QImage& image)
{
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
}

// One frame of the ring with its blob picture already made (`cached` = 1): the wedge turning 0.1 s
// into a change of size, each iteration choosing the other of two sizes; or the first frame of a
// fresh ring with a size chosen, which makes the picture (`cached` = 0).
void BM_RadialRingPaint(benchmark::State& state)
{
    SimBenchWorld world;
    world.openOneAppWindows(501, 1, 800, 600);
    const bool cached = state.range(0) != 0;
    auto selection = std::make_shared<RadialSplitSelection>(RadialSplitSize::quarter);
    QImage image = splitCanvas(QSizeF(168, 168));
    auto ring = std::make_unique<SwitcherRadialSplitPopup>(selection);
    renderSplitView(*ring, image);
    bool full = false;
    for (auto _ : state) {
        state.PauseTiming();
        if (cached) {
            full = !full;
            selection->setSize(full ? RadialSplitSize::full : RadialSplitSize::quarter);
            world.time.fastForwardBy(0.1);
        } else {
            ring = std::make_unique<SwitcherRadialSplitPopup>(selection);
        }
        state.ResumeTiming();
        const double begin = splitThreadCpuSeconds();
        renderSplitView(*ring, image);
        state.SetIterationTime(splitThreadCpuSeconds() - begin);
    }
}
BENCHMARK(BM_RadialRingPaint)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One frame of the classic popup (246 × 227, captions on) while its highlight moves: each
// iteration changes the layout and draws the frame 0.1 s into the move.
void BM_ClassicPopupHighlightFrame(benchmark::State& state)
{
    SimBenchWorld world;
    world.openOneAppWindows(501, 1, 800, 600);
    defaults::set(QStringLiteral("switcherSplitQuickKey.enabled"), platform::Value(true));
    auto selection = std::make_shared<SplitLayoutSelection>(SplitLayoutKind::left);
    SwitcherSplitLayoutPopup popup(true, false, screens::Appearance::dark, QSizeF(246, 227), selection, {});
    QImage image = splitCanvas(QSizeF(246, 227));
    renderSplitView(popup, image);
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        selection->setKind(allSplitLayoutKinds()[size_t(++step % 9)]);
        world.time.fastForwardBy(0.1);
        state.ResumeTiming();
        const double begin = splitThreadCpuSeconds();
        renderSplitView(popup, image);
        state.SetIterationTime(splitThreadCpuSeconds() - begin);
    }
}
BENCHMARK(BM_ClassicPopupHighlightFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The preview over a 1440 × 875 target: its first paint (a fresh panel content, the blob picture
// made), and one frame of a move: the content taking the next frame's size, its rectangle and
// layers laid out again (the window server moves the panel; nothing is repainted).
void BM_SplitPreviewFirstPaint(benchmark::State& state)
{
    SimBenchWorld world;
    world.openOneAppWindows(501, 1, 800, 600);
    const QSizeF panel(1440 + 32, 875 + 32);
    QImage image = splitCanvas(panel);
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<QWidget> content = SplitPreviewContainerView::makePanelContent(10, 16, panel);
        state.ResumeTiming();
        const double begin = splitThreadCpuSeconds();
        renderSplitView(*content, image);
        state.SetIterationTime(splitThreadCpuSeconds() - begin);
        state.PauseTiming();
        content.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SplitPreviewFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SplitPreviewMoveFrame(benchmark::State& state)
{
    SimBenchWorld world;
    world.openOneAppWindows(501, 1, 800, 600);
    std::unique_ptr<QWidget> content = SplitPreviewContainerView::makePanelContent(10, 16, QSizeF(1472, 907));
    QImage image = splitCanvas(QSizeF(1472, 907));
    renderSplitView(*content, image);
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        const double begin = splitThreadCpuSeconds();
        SplitPreviewContainerView::resizePanelContent(*content, QSizeF(1472 - frame % 2, 907 - frame % 3));
        state.SetIterationTime(splitThreadCpuSeconds() - begin);
    }
}
BENCHMARK(BM_SplitPreviewMoveFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
