// The prewarms' cards and state: `cards candidates|new` builds the card lists the prewarms build from
// the window server's list now; `dump prewarm` shows their one-shot flags, the start-up task and the
// new windows in flight.

#include "model/AXWindowInfo.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Task.h"
#include "scenario/OutputLine.h"
#include "scenario/ValueJson.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/ThumbnailPrewarm.h"
#include "switcher/WindowCards.h"

#include <QJsonArray>
#include <QJsonObject>

namespace velmor::scenario {

namespace {

// One card as it appears in the `cards` result. Both subcommands go through here, so their entries
// have the same keys.
QJsonObject prewarmCardJson(const AXWindowInfo& card)
{
    return QJsonObject{{key("wid"), qint64(card.windowID)},
                       {key("pid"), qint64(card.owner.pid)},
                       {key("title"), card.title},
                       {key("isFullscreen"), card.isFullscreen},
                       {key("isAppHidden"), card.isAppHidden}};
}

// Both branches fill the same vector, and the code after them prints it, so the two subcommands
// differ only in their arguments and in where the cards come from.
const CommandRegistrar cardsCommand("cards", [](ScenarioContext& ctx, const ScriptLine& line) {
    const QString which = line.subcommand({key("candidates"), key("new")});
    if (!ctx.isStarted()) throw ScriptError(QStringLiteral("cards: the system has not started (`start` first)"));
    std::vector<AXWindowInfo> cards;
    if (which == u"candidates") {
        line.allowOnly({key("limit")}, {}, 1);
        cards = WindowCards::startupPrewarmCandidates(int(line.integer(key("limit"))));
    } else {
        line.allowOnly({key("wid"), key("pid")}, {}, 1);
        const auto wid = static_cast<uint32_t>(line.integer(key("wid")));
        const auto pid = static_cast<int32_t>(line.integer(key("pid")));
        // A window that yields no card is not an error: the vector stays empty and the result line
        // shows an empty `cards` array. Otherwise the array holds exactly one card.
        if (std::optional<AXWindowInfo> card = WindowCards::newWindowInfo(wid, pid)) cards.push_back(*card);
    }
    QJsonArray list;
    for (const AXWindowInfo& card : cards) list.append(prewarmCardJson(card));
    // A command gets no output line from its caller, as a dump does, so it builds one and writes
    // it itself.
    OutputLine out(key("result"));
    out.add(key("command"), QStringLiteral("cards ") + which);
    out.add(key("cards"), list);
    ctx.write(out);
});

// Reads the prewarm object of the shared switcher without changing it. The start check comes
// before `AppWindowSwitcher::shared()` is touched, so a dump before `start` ends in an error line
// of its own.
const DumpRegistrar prewarmDump("prewarm", [](ScenarioContext& ctx, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({}, {}, 1);
    if (!ctx.isStarted()) throw ScriptError(QStringLiteral("dump prewarm: the system has not started (`start` first)"));
    const ThumbnailPrewarm& s = AppWindowSwitcher::shared().prewarm();
    out.add(key("thumbnailPrewarmScheduled"), s.thumbnailPrewarmScheduled());
    out.add(key("uiPrewarmScheduled"), s.uiPrewarmScheduled());
    const dispatch::TaskHandle& task = s.thumbnailPrewarmTask();
    // A default `QJsonValue` is null, and that is what gets printed when there is no task.
    QJsonValue state;
    // Cancellation is tested first, so a task that is both cancelled and finished shows as
    // `cancelled`. `running` means only that neither flag is set.
    if (task) state = task.isCancelled() ? key("cancelled") : task.isFinished() ? key("finished") : key("running");
    out.add(key("thumbnailPrewarmTask"), state);
    QJsonArray inFlight;
    // `QJsonValue` has no constructor for an unsigned 32-bit number, so the id is widened.
    // `qint64` holds the full range: 4294967295 stays itself rather than turning into -1.
    for (uint32_t wid : s.newWindowPrewarmsInFlight()) inFlight.append(qint64(wid));
    out.add(key("newWindowPrewarmsInFlight"), inFlight);
});

} // namespace

} // namespace velmor::scenario
