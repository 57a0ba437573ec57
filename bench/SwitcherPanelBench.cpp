// The switcher panel on screen: its frame and pages for a card count (run whenever cards or
// settings change), a content rebuild of a large session, and showing the panel for a hot key with
// its first drawing at a backing scale of 2.
#include "model/AXWindowInfo.h"
#include "platform/defaults/MemoryDomains.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/notifications/InstalledCenters.h"
#include "platform/sim/Desktop.h"
#include "services/AppServices.h"
#include "switcher-views/SwitcherPageLayout.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/LiveThumbnails.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelContent.h"
#include "switcher/PanelWindows.h"

#include <benchmark/benchmark.h>

#include <QPainter>

namespace {

using namespace velmor;

// One 2560 × 1440 display at scale 2 (five columns, three rows) and Mail in front.
struct PanelWorld {
    dispatch::VirtualTimeEnvironment time;
    notifications::InstalledCenters centres;
    defaults::MemoryDomains domains;
    sim::Desktop desktop;
    AppServices services;

    PanelWorld()
    {
        desktop.install();
        desktop.addDisplay({.id = 1, .frame = {0, 0, 2560, 1440}, .scale = 2}).addSpace();
        desktop.launchApp({.pid = 501, .bundleId = QStringLiteral("com.example.mail"), .name = QStringLiteral("Mail"),
                           .frontmost = true});
        time.runUntilIdle();
    }

    // The cards a session sets before it shows the panel; cached thumbnails at the capture size.
    static void setCards(AppWindowSwitcher& s, int count, bool thumbnails)
    {
        s.session().cardsForTesting().clear();
        s.session().thumbnailsForTesting().clear();
        for (int i = 0; i < count; ++i) {
            AXWindowInfo card;
            card.windowID = uint32_t(101 + i);
            card.title = QStringLiteral("Window %1 – 文档").arg(i + 1);
            card.owner.pid = 501;
            s.session().cardsForTesting().push_back(card);
            if (!thumbnails) {
                s.session().thumbnailsForTesting().emplace_back(std::nullopt);
                continue;
            }
            QImage image(448, 330, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor::fromHsv((i * 40) % 360, 80, 230));
            s.session().thumbnailsForTesting().emplace_back(image);
            // As the session's opening does for a card with a cached picture: it shows at once.
            s.liveThumbnails().frames()->box(card.windowID)->sourceFadeClaimed = true;
        }
        s.session().select(0);
        s.session().setThumbHeight(165);
    }

    // The session's close at once, as for a confirmation: no panel, overlays or dots, no cards.
    void closePanel(AppWindowSwitcher& s)
    {
        s.closeSwitcher([] {});
        time.runUntilIdle();
    }
};

// The frame and the page model of a 16-card session, from the settings and the main screen.
void BM_SwitcherPanelFrameAndPageLayout(benchmark::State& state)
{
    PanelWorld world;
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    PanelWorld::setCards(s, 16, false);
    s.session().select(15);
    for (auto _ : state) {
        const platform::ScreenRect frame = s.panelWindows().switcherPanelFrame(16, s.session().thumbHeight());
        const SwitcherPageLayout pages = s.panelWindows().pageLayout();
        benchmark::DoNotOptimize(frame);
        benchmark::DoNotOptimize(pages);
    }
}
BENCHMARK(BM_SwitcherPanelFrameAndPageLayout);

// A rebuilt view value for 50 cards handed to the open panel's hosting view, which lays the page
// out and reports its card frames.
void BM_SwitcherMakeViewAndReload50(benchmark::State& state)
{
    PanelWorld world;
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    PanelWorld::setCards(s, 50, true);
    s.panelWindows().showSwitcherPanel();
    world.time.fastForwardBy(1);
    int index = 0;
    for (auto _ : state) {
        s.session().select(index = (index + 1) % 50);
        s.panelContent().reloadSwitcherContent(false);
    }
    world.closePanel(s);
}
BENCHMARK(BM_SwitcherMakeViewAndReload50)->Unit(benchmark::kMicrosecond);

// Showing the panel for 15 cards with cached thumbnails: the window, its content and first drawing
// at scale 2, the overlay and the queued presentation steps (which run on later turns).
void BM_SwitcherShowPanel15(benchmark::State& state)
{
    PanelWorld world;
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    PanelWorld::setCards(s, 15, true);
    for (auto _ : state) {
        s.panelWindows().showSwitcherPanel();
        state.PauseTiming();
        if (s.switcherWindow()->backingStore().size() != QSize(2656, 1506)) state.SkipWithError("not drawn at scale 2");
        world.closePanel(s);
        PanelWorld::setCards(s, 15, true);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SwitcherShowPanel15)->Unit(benchmark::kMillisecond);

} // namespace
