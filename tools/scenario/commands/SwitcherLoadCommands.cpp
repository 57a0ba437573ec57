// The switcher's window loads: `trace loads on|off` streams each loader result, each verdict (with
// the gate that dropped a stale result) and each all-apps run; `aggregate [initial]` starts an
// all-apps run and prints its line when it ends; `dump cards pid=N [snapshot] [title-mode=…]` builds
// the app's cards from the window monitor's windows now, then their desktop indexes, and shows the
// windows the build hid.

#include "inventory/AppWindowMonitor.h"
#include "inventory/SkyLight.h"
#include "model/AXWindowInfo.h"
#include "platform/workspace/RunningApplication.h"
#include "platform/workspace/Workspace.h"
#include "scenario/CardJson.h"
#include "scenario/ValueJson.h"
#include "scenario/OutputLine.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "services/AppServices.h"
#include "services/SwitcherSettings.h"
#include "switcher/AllAppsAggregator.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/LoadedWindows.h"
#include "switcher/OpenSession.h"
#include "switcher/WindowCards.h"
#include "switcher/WindowInventory.h"

#include <QJsonArray>

namespace velmor::scenario {

namespace {

// Turns what the app window switcher loads into output lines with JSON fields. Handlers placed in
// the switcher's window inventory and in its all-apps aggregator write the lines; they hold the
// run's context by reference, so a teardown function takes them away at the end. The aggregation
// handler serves both the trace and the `aggregate` command: it stores the run in a shared
// variable, and a shared flag decides which of the two prints it. The cards dump goes another way
// and builds its cards directly.
QJsonArray cardsJson(const std::vector<AXWindowInfo>& cards)
{
    QJsonArray out;
    for (const AXWindowInfo& card : cards) out.append(cardJson(card));
    return out;
}

void writeLoad(ScenarioContext& ctx, WindowLoadUse use, int32_t pid, int generation, const LoadedWindows& record)
{
    OutputLine out(key("load"));
    out.add(key("use"), rawValue(use));
    out.add(key("pid"), pid);
    out.add(key("generation"), generation);
    out.add(key("cards"), cardsJson(record.cards));
    out.add(key("unresolvedCount"), record.unresolvedCount);
    out.add(key("hasRetryableUnresolved"), record.hasRetryableUnresolved);
    out.add(key("ghostWindowIDs"), numbers(record.ghostWindowIDs));
    out.add(key("isAuthoritative"), record.isAuthoritative);
    out.add(key("hasOtherSpaceWindows"), record.hasOtherSpaceWindows);
    ctx.write(out);
}

void writeVerdict(ScenarioContext& ctx, const LoadVerdict& verdict)
{
    OutputLine out(key("verdict"));
    out.add(key("pid"), verdict.pid);
    out.add(key("bundleID"), verdict.bundleID);
    out.add(key("generation"), verdict.generation);
    out.add(key("outcome"), rawValue(verdict.outcome));
    out.add(key("cards"), verdict.cards);
    out.add(key("dead"), numbers(verdict.dead));
    out.add(key("pendingPresses"), verdict.pendingPresses);
    out.add(key("gate"), verdict.gate ? QJsonValue(rawValue(*verdict.gate)) : QJsonValue());
    ctx.write(out);
}

// The all-apps runs: every run is kept as the last one; the trace prints each, an `aggregate` line
// prints its own when the trace is off.
bool aggregationLinesOn = false;
// Set by the aggregation handler and read when an `aggregate` run ends, because the completion
// callback there receives just the cards and not the generation or the rejected, deferred and
// closed lists.
std::optional<AllAppsAggregation> lastAggregation;

void writeAggregation(ScenarioContext& ctx, const AllAppsAggregation& run)
{
    OutputLine out(key("aggregation"));
    out.add(key("expectedGeneration"), run.expectedGeneration);
    out.add(key("isInitialTrigger"), run.isInitialTrigger);
    out.add(key("cards"), run.cards ? QJsonValue(cardsJson(*run.cards)) : QJsonValue());
    out.add(key("rejected"), numbers(run.rejected));
    out.add(key("deferred"), numbers(run.deferred));
    out.add(key("closed"), numbers(run.closed));
    ctx.write(out);
}

void installAggregationTrace(ScenarioContext& ctx)
{
    // The flag is read when a run is reported, not when the handler is installed, so `trace loads
    // on|off` takes effect without a new handler.
    AppWindowSwitcher::shared().allApps().setAggregationTrace([&ctx](const AllAppsAggregation& run) {
        lastAggregation = run;
        if (aggregationLinesOn) writeAggregation(ctx, run);
    });
}

const CommandRegistrar aggregateCommand("aggregate", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({}, {key("initial")});
    const bool initial = line.hasWord(key("initial"));
    AppWindowSwitcher& switcher = AppWindowSwitcher::shared();
    installAggregationTrace(ctx);
    // An `initial` run starts with generation 0, another one with the session's present
    // generation: at generation 7, `aggregate` passes 7 and `aggregate initial` passes 0.
    switcher.allApps().startAllAppsInventory(initial ? 0 : switcher.session().generation(), initial,
                                             [&ctx](const std::optional<std::vector<AXWindowInfo>>&) {
                                                 // With the trace on, the handler prints the run
                                                 // itself, and a line from here would be a second one
                                                 // for the same run. The optional is tested because
                                                 // reading it empty is undefined.
                                                 if (!aggregationLinesOn && lastAggregation)
                                                     writeAggregation(ctx, *lastAggregation);
                                             });
});

const TraceRegistrar loadsTrace("loads", [](ScenarioContext& ctx, bool on) {
    AppWindowSwitcher& switcher = AppWindowSwitcher::shared();
    aggregationLinesOn = on;
    if (!on) {
        // The aggregation handler stays installed when the trace goes off, since `aggregate` still
        // needs the run it stores; the cleared flag is enough to silence it.
        switcher.windowInventory().setLoadTrace(nullptr);
        switcher.windowInventory().setVerdictTrace(nullptr);
        return;
    }
    installAggregationTrace(ctx);
    switcher.windowInventory().setLoadTrace(
        [&ctx](WindowLoadUse use, int32_t pid, int generation, const LoadedWindows& record) {
            writeLoad(ctx, use, pid, generation, record);
        });
    switcher.windowInventory().setVerdictTrace([&ctx](const LoadVerdict& verdict) { writeVerdict(ctx, verdict); });
});

// The sinks hold the run's context; they go before it does.
const StreamRegistrar loadsTraceTeardown("loads", [](ScenarioContext&) -> std::function<void()> {
    return [] {
        // Both variables outlive the run; without the reset, a later run in the same process would
        // begin with this one's flag and result.
        aggregationLinesOn = false;
        lastAggregation.reset();
        // The services, or the switcher in them, may not exist when the run ends; then there are
        // no handlers to remove.
        if (!AppServices::exists()) return;
        if (AppWindowSwitcher* switcher = AppServices::current().existing<AppWindowSwitcher>()) {
            switcher->windowInventory().setLoadTrace(nullptr);
            switcher->windowInventory().setVerdictTrace(nullptr);
            switcher->allApps().setAggregationTrace(nullptr);
        }
    };
});

const DumpRegistrar cardsDump("cards", [](ScenarioContext&, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({key("pid"), key("title-mode")}, {key("snapshot")}, 1);
    const auto pid = static_cast<int32_t>(line.integer(key("pid")));
    const std::optional<workspace::RunningApplication> app = workspace::runningApplication(pid);
    if (!app) throw ScriptError(QStringLiteral("dump cards: no running app with pid=%1").arg(pid));
    const QString titleMode = line.optionalChoice(key("title-mode"), {key("full"), key("truncated")})
                                  .value_or(SwitcherSettings::titleMode());
    std::optional<SkyLight::GlobalWindowSnapshot> snapshot;
    if (line.hasWord(key("snapshot"))) snapshot = SkyLight::globalWindowSnapshotSync();
    // The pointer looks into the local optional and is null without the word `snapshot`. The card
    // build and the desktop indexes get the same one, so both steps work from one picture of the
    // windows.
    const SkyLight::GlobalWindowSnapshot* given = snapshot ? &*snapshot : nullptr;

    // An app the monitor has no answer for is treated as one without windows, so the dump still
    // prints; a pid with no running app was refused above.
    const WindowCards::WindowPairs windows =
        AppWindowMonitor::shared().windows(*app).value_or(WindowCards::WindowPairs{});
    WindowCards::BuiltWindowCards built = WindowCards::buildWindowCards(
        *app, windows, titleMode, app->localizedName().value_or(QString()), given);
    built.cards = WindowCards::assignDesktopIndexes(std::move(built.cards), given);
    out.add(key("pid"), pid);
    out.add(key("cards"), cardsJson(built.cards));
    out.add(key("hideSet"), numbers(built.hideSet));
    out.add(key("residueSet"), numbers(built.residueSet));
});

} // namespace

} // namespace velmor::scenario
