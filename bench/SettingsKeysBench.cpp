// The recorded-key rows' hot paths: a key recorded in one action row is saved (freeing it from the
// action that had it) and every row of the card shows its new text; a new all-apps modifier takes
// the old hot key off the system and puts the new one on (tap or registry).

#include "launcher/DockLaunchHotkeyManager.h"
#include "platform/defaults/MemoryDomains.h"
#include "platform/dispatch/RealExecutor.h"
#include "platform/notifications/InstalledCenters.h"
#include "platform/sim/Desktop.h"
#include "services/AppServices.h"
#include "settings/ActionKeySection.h"
#include "settings/AllAppsHotkeyRow.h"
#include "settings/SwitcherActionKeyRow.h"
#include "settings/SwitcherActionKeyRows.h"
#include "ui-kit/HotkeyRecordField.h"

#include <benchmark/benchmark.h>

#include <QLayout>
#include <QWidget>

#include <memory>

namespace {

using namespace velmor;

struct KeysWorld {
    dispatch::RealExecutor executor;
    notifications::InstalledCenters centres;
    defaults::MemoryDomains domains;
    sim::Desktop desktop;
    std::unique_ptr<AppServices> services = std::make_unique<AppServices>();

    KeysWorld() { desktop.install(); }
};

// Each iteration is one recording as the field reports it: W for minimize (taking it from close),
// then W for close (taking it back); every row follows its keys and the fields re-measure.
void BM_RecordedKeySavedAndEveryRowRefreshed(benchmark::State& state)
{
    KeysWorld world;
    QWidget page;
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.resize(400, 1200);
    page.show();
    ActionKeySection card(&page);
    card.setFixedWidth(379);
    card.show();
    card.layout()->activate();
    SwitcherActionKeyRows& rows = *card.actionRows();
    bool toMinimize = true;
    for (auto _ : state) {
        SwitcherActionKeyRow& row = *rows.row(toMinimize ? SwitcherActionKey::minimize : SwitcherActionKey::close);
        row.field()->inputs().onRecorded(13, 0);
        toMinimize = !toMinimize;
        benchmark::DoNotOptimize(rows.row(SwitcherActionKey::close)->displayText().size());
    }
}
BENCHMARK(BM_RecordedKeySavedAndEveryRowRefreshed)->Unit(benchmark::kMicrosecond);

// Each iteration is one pick: Option-Tab in the registry, then Command-Tab in the tap.
void BM_AllAppsModifierChangeReregisters(benchmark::State& state)
{
    KeysWorld world;
    DockLaunchHotkeyManager::shared().registerAll({});
    AllAppsHotkeyRow row;
    bool toOption = true;
    for (auto _ : state) {
        row.apply(toOption ? AllAppsHotkeyModifier::option : AllAppsHotkeyModifier::command);
        toOption = !toOption;
        benchmark::DoNotOptimize(DockLaunchHotkeyManager::shared().allAppsToken.has_value());
    }
}
BENCHMARK(BM_AllAppsModifierChangeReregisters)->Unit(benchmark::kMicrosecond);

} // namespace
