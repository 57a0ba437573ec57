// The look cards' two rows that act on an open panel at once: a press of an offset stepper, to the
// panel's slide started, and a change of the title scrolling speed, to the panel's reflow started.
// Both count the main thread's CPU time only (the animations run afterwards, in virtual time).

#include "MailPanelWorld.h"
#include "ThreadCpuTime.h"
#include "platform/defaults/Defaults.h"
#include "settings/NameStyleSection.h"
#include "settings/PanelSection.h"
#include "settings/SettingsChoiceRow.h"
#include "settings/SettingsPopUpButton.h"
#include "settings/SettingsStepper.h"
#include "settings/SettingsStepperField.h"
#include "settings/SwitcherPositionRows.h"

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QLayout>

namespace {

using namespace velmor;

// The card shown at the column width in a page of ours, as the settings window holds it.
template <class Card>
struct HostedCard {
    QWidget page;
    Card* card;
    HostedCard()
    {
        page.setAttribute(Qt::WA_DontShowOnScreen);
        page.resize(400, 1200);
        page.show();
        card = new Card(&page);
        card->setFixedWidth(379);
        card->resize(379, card->sizeHint().height());
        card->show();
        card->layout()->activate();
    }
};

// Each iteration is one press of the X stepper, up and down in turn, with the panel of 12 cards
// open: the write, the rows told of it, and the switcher's slide to the new frame started.
void BM_OffsetStepperPressToPanelAnimation(benchmark::State& state)
{
    SimBenchWorld world;
    openMailPanel(world, 12, true);
    world.time.fastForwardBy(1);
    HostedCard<PanelSection> hosted;
    SettingsStepper& stepper = *hosted.card->positionRows()->offsetXField()->stepper();
    bool up = true;
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        (up ? stepper.upArrow() : stepper.downArrow())->click();
        state.SetIterationTime(threadCpuSeconds() - start);
        up = !up;
        state.PauseTiming();
        world.time.fastForwardBy(1);
        state.ResumeTiming();
    }
    AppWindowSwitcher::shared().closeSwitcher();
    world.time.fastForwardBy(1);
}
BENCHMARK(BM_OffsetStepperPressToPanelAnimation)->Unit(benchmark::kMicrosecond)->UseManualTime();

// Each iteration is one pick of the scrolling speed, slow and fast in turn, with a panel of 50
// cards open: the write, the row told of it, and the panel's reflow for the title settings started.
void BM_ScrollSpeedChangeToReflow50Cards(benchmark::State& state)
{
    SimBenchWorld world;
    openMailPanel(world, 50, true);
    world.time.fastForwardBy(1);
    HostedCard<NameStyleSection> hosted;
    auto* speed = hosted.card->findChild<QWidget*>(QStringLiteral("switcher.titleScrollSpeed"));
    SettingsPopUpButton& picker = *dynamic_cast<SettingsChoiceRow&>(*speed).picker();
    bool fast = true;
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        picker.choose(fast ? QStringLiteral("fast") : QStringLiteral("slow"));
        state.SetIterationTime(threadCpuSeconds() - start);
        fast = !fast;
        state.PauseTiming();
        world.time.fastForwardBy(2);
        state.ResumeTiming();
    }
    AppWindowSwitcher::shared().closeSwitcher();
    world.time.fastForwardBy(1);
}
BENCHMARK(BM_ScrollSpeedChangeToReflow50Cards)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
