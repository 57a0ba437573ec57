// The switcher panel window's routing and the floating title: one event from the platform's hand-off
// to the panel or an overlay until its handler runs (a modifier change with the trigger held, on
// the real switcher; an overlay's press with the radial popup open and a middle press, on a switcher
// that only counts), and the floating title's update for one selection move over 50 cards.
#include "MailPanelWorld.h"
#include "platform/defaults/Defaults.h"
#include "platform/events/EventTypes.h"
#include "platform/events/ModifierFlags.h"
#include "switcher-views/SwitcherOverlayView.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelWindows.h"
#include "switcher/SplitController.h"
#include "switcher/TriggerKeys.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using namespace velmor;

// One 2560 × 1440 display at scale 2, Mail in front, an open panel of `cards` cards.
struct PanelWorld : SimBenchWorld {
    explicit PanelWorld(int cards, bool floatTitle = false)
    {
        if (floatTitle) defaults::set(QStringLiteral("switcher.titleStyle"), platform::Value("float"));
        openMailPanel(*this, cards, false);
        time.fastForwardBy(1);
        // Only now: a trigger up at the end of the fade-in would confirm and close the panel.
        AppWindowSwitcher::shared().triggerKeys().setTriggerModifiersForTesting(events::kOptionFlag);
    }
    ~PanelWorld()
    {
        AppWindowSwitcher& s = AppWindowSwitcher::shared();
        s.split().closeSplitLayoutPopup(true);
        s.closeSwitcher([] {});
        time.runUntilIdle();
    }
};

events::AppEvent event(events::EventType type, events::ModifierFlags flags = 0)
{
    events::AppEvent e;
    e.type = type;
    e.modifierFlags = flags;
    return e;
}

void BM_SwitcherPanelRouteFlagsChanged(benchmark::State& state)
{
    PanelWorld world(5);
    SwitcherPanel& panel = *AppWindowSwitcher::shared().switcherWindow();
    const events::AppEvent held = event(events::kEventFlagsChanged, events::kOptionFlag);
    for (auto _ : state) panel.sendEvent(held);
}
BENCHMARK(BM_SwitcherPanelRouteFlagsChanged)->Unit(benchmark::kNanosecond);

// A switcher that only counts what it is handed: the routing alone is timed.
struct CountingSwitcher final : SwitcherInputTarget {
    int calls = 0;
    bool radialOpen = false;
    bool handlePanelKeyDown(const events::AppEvent&) override { return ++calls, true; }
    void handlePanelFlagsChanged(events::ModifierFlags) override { ++calls; }
    void dismissSwitcher() override { ++calls; }
    bool isRadialPopupOpen() const override { return radialOpen; }
    bool beginRadialCenterDrag(platform::ScreenPoint) override { return ++calls, false; }
    void dragRadialCenter(platform::ScreenPoint) override { ++calls; }
    bool endRadialCenterDrag() override { return ++calls, false; }
    void toggleRadialScaleMode(bool, platform::ScreenPoint) override { ++calls; }
};

// An overlay's press with the radial popup open (the pointer read, the centre grab) and a middle
// press (the dismissal).
void BM_SwitcherOverlayRoutePress(benchmark::State& state)
{
    PanelWorld world(5);
    CountingSwitcher counting;
    counting.radialOpen = state.range(0) == 1;
    SwitcherOverlayView overlay(QRect(0, 0, 2560, 1440), 1);
    overlay.switcher = [&counting]() -> SwitcherInputTarget* { return &counting; };
    const events::AppEvent press = event(counting.radialOpen ? events::kEventLeftMouseDown : events::kEventOtherMouseDown);
    for (auto _ : state) overlay.sendEvent(press);
    benchmark::DoNotOptimize(counting.calls);
}
BENCHMARK(BM_SwitcherOverlayRoutePress)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

// One selection move's update of the floating title: measure the title, place the bubble, publish.
void BM_SwitcherFloatTooltipUpdate50(benchmark::State& state)
{
    PanelWorld world(50, true);
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    const int onPage = std::max(1, int(s.session().cardFrames().size()));
    int step = 0;
    for (auto _ : state) {
        s.session().select(++step % onPage);
        s.panelWindows().updateFloatTooltip();
    }
}
BENCHMARK(BM_SwitcherFloatTooltipUpdate50)->Unit(benchmark::kMicrosecond);

} // namespace
