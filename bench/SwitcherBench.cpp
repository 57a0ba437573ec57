// The switcher object: matching one key press of a session against the eight action keys, read
// afresh from the defaults as every press does, and creating the switcher (start-up step 9).
#include "platform/defaults/Defaults.h"
#include "platform/defaults/MemoryDomains.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/notifications/InstalledCenters.h"
#include "platform/sim/Desktop.h"
#include "services/AppServices.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/SwitcherActionKey.h"

#include <benchmark/benchmark.h>

namespace {

using namespace velmor;
using namespace velmor::events;

struct SwitcherWorld {
    dispatch::VirtualTimeEnvironment time;
    notifications::InstalledCenters centres;
    defaults::MemoryDomains domains;
    sim::Desktop desktop;
    AppServices services;

    SwitcherWorld()
    {
        desktop.install();
        desktop.addDisplay().addSpace();
        time.runUntilIdle();
    }
};

// Every action stored with a key and modifiers (the reads a press pays most for), and the press
// of W with shift held, which two actions share.
void BM_SwitcherActionKeyMatchingAction(benchmark::State& state)
{
    SwitcherWorld world;
    save(0, kOptionFlag, SwitcherActionKey::reverse);
    save(key::kA, 0, SwitcherActionKey::batchAction);
    save(key::kW, 0, SwitcherActionKey::close);
    save(key::kGrave, 0, SwitcherActionKey::minimize);
    save(key::kF, kCommandFlag, SwitcherActionKey::maximize);
    save(key::kQ, 0, SwitcherActionKey::split);
    save(key::kW, kShiftFlag, SwitcherActionKey::hide);
    save(key::kEscape, 0, SwitcherActionKey::cancel);
    bool right = true;
    for (auto _ : state) {
        const auto action = matchingAction(key::kW, kShiftFlag);
        right &= action == SwitcherActionKey::hide;
        benchmark::DoNotOptimize(action);
    }
    if (!right) state.SkipWithError("the press matched the wrong action");
}
BENCHMARK(BM_SwitcherActionKeyMatchingAction);

// The switcher's initialiser with its owned objects, and its teardown.
void BM_SwitcherCreate(benchmark::State& state)
{
    SwitcherWorld world;
    for (auto _ : state) {
        auto switcher = std::make_unique<AppWindowSwitcher>();
        benchmark::DoNotOptimize(switcher.get());
    }
}
BENCHMARK(BM_SwitcherCreate);

} // namespace
