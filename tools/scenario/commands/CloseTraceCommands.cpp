// `trace close`: the close path's steps as they happen (each request and refusal, the hidden-app
// preflight, registrations, presses, optimistic closes and their death checks, finalisation and
// failure, the pending time-out, the batch's start, tail, idle delay and landing, recovery and the
// failure toast). `dump close`: the switcher's close state by its field names.

#include "actions/CloseTrace.h"
#include "scenario/OutputLine.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptLine.h"
#include "scenario/ValueJson.h"
#include "scenario/commands/CloseEffectIds.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/PanelReflow.h"
#include "switcher/CloseBatch.h"
#include "switcher/CloseConfirmation.h"
#include "switcher/WindowCloser.h"

#include <QJsonArray>
#include <QJsonObject>

namespace velmor::scenario {

namespace {

// Clears both hooks that turning the trace on sets. Each of those callbacks holds the scenario
// context by reference, so neither may stay set once that context is gone. Both the off switch and
// the stream's teardown come through here, and a hook added to the trace needs its reset here too.
void stopCloseTrace()
{
    CloseTrace::shared().setSink(nullptr);
    CloseTrace::shared().setEffectIds(nullptr);
}

// The handler stops nothing itself: it returns stopCloseTrace as the function to run later, and
// ignores the context because the trace it clears is a shared object.
const StreamRegistrar closeTraceTeardown("close", [](ScenarioContext&) -> std::function<void()> { return stopCloseTrace; });

const TraceRegistrar closeTrace("close", [](ScenarioContext& ctx, bool on) {
    // Off clears both hooks without checking that the trace was on, so a repeated off does no more
    // than set them to null again.
    if (!on) return stopCloseTrace();
    // An effect's lines carry the id `dump close`, `dump effects` and `snapshot effect` know it by.
    CloseTrace::shared().setEffectIds([&ctx](const std::shared_ptr<SwitcherCloseEffectToken>& token) {
        // This can hand out a new id as well as look one up: an effect not numbered yet takes the
        // next number, along with the other running effects. With ids 1 and 2 taken and one new
        // effect running, that effect becomes 3 here, and a later dump shows the same 3. A null
        // token gives no id.
        return closeEffectId(ctx, token);
    });
    // Set after the id lookup, so the lookup is already in place for the first event written.
    CloseTrace::shared().setSink([&ctx](const QString& event, const platform::ValueDict& fields) {
        OutputLine out(key("close"));
        out.add(key("event"), event);
        // The window id goes straight after the event name, wherever it stands among the fields,
        // and is left out when the event has none. Fields b=1 and wid=42 come out as event,
        // wid=42, b=1.
        if (const auto wid = fields.find(QStringLiteral("wid")); wid != fields.end()) out.add(key("wid"), valueToJson(wid->second));
        // Skips wid, which would otherwise be written twice.
        for (const auto& [k, v] : fields)
            if (k != u"wid") out.add(k, valueToJson(v));
        ctx.write(out);
    });
});

// Writes an absent value as null, so its key stays in the dump, while a held 0 is written as 0.
// Numbers pass through double, which is exact for whole numbers up to 2^53 and so for any 32-bit
// window id.
template <class T>
QJsonValue closeOptional(const std::optional<T>& v)
{
    if (!v) return QJsonValue();
    return QJsonValue(static_cast<double>(*v));
}

// Keeps no list apart from an empty one: null means none is held, while a held list is written
// even with nothing in it.
QJsonValue closeIDs(const std::optional<std::vector<uint32_t>>& ids)
{
    return ids ? QJsonValue(numbers(*ids)) : QJsonValue();
}

// Reads the switcher through a const reference, but is not free of side effects: asking for a
// record's effect id can number running effects in the runner's own table.
const DumpRegistrar closeDump("close", [](ScenarioContext& ctx, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({}, {}, 1);
    const AppWindowSwitcher& s = AppWindowSwitcher::shared();
    QJsonArray records;
    for (const auto& r : s.windowCloser().state().closeConfirmationInfos) {
        // The cast to qint64 picks one QJsonValue constructor, where a 32-bit unsigned id would be
        // ambiguous. The time-out shows as its due value under the work item's name, null when
        // none is set.
        records.append(QJsonObject{{"windowID", static_cast<qint64>(r->windowID)},
                                   {"pid", r->pid},
                                   {"sessionGeneration", r->sessionGeneration},
                                   {"windowDied", r->windowDied},
                                   {"effectFinished", r->effectFinished},
                                   {"resolved", r->resolved},
                                   {"effectToken", closeOptional(closeEffectId(ctx, r->effectToken))},
                                   {"timeoutWorkItem", closeOptional(r->timeoutDue)}});
    }
    out.add(key("closeConfirmationInfos"), records);
    out.add(key("closeConfirmationFailureCount"), s.windowCloser().state().closeConfirmationFailureCount);
    out.add(key("pendingCloseWindowIDs"), numbers(s.windowCloser().state().pendingCloseWindowIDs));
    QJsonObject pendingItems;
    // Joins two maps by window id. The work items decide which windows are listed, and one without
    // a due entry shows null.
    for (const auto& [wid, item] : s.windowCloser().state().pendingCloseWorkItems) {
        const auto due = s.windowCloser().state().pendingCloseWorkItemDue.find(wid);
        // JSON keys are text, so window 42 becomes "42"; QJsonObject orders them as text too, with
        // "10" before "9".
        pendingItems.insert(QString::number(wid), due == s.windowCloser().state().pendingCloseWorkItemDue.end() ? QJsonValue() : QJsonValue(due->second));
    }
    out.add(key("pendingCloseWorkItems"), pendingItems);
    out.add(key("closeQueue"), numbers(s.closeBatch().state().closeQueue));
    QJsonArray ghosts;
    for (const auto& [wid, card] : s.closeBatch().state().closeGhostInfo) ghosts.append(static_cast<qint64>(wid));
    out.add(key("closeGhostInfo"), ghosts);
    out.add(key("revealedCloseWindowIDs"), numbers(s.closeBatch().state().revealedCloseWindowIDs));
    out.add(key("silentCloseWindowIDs"), numbers(s.closeBatch().state().silentCloseWindowIDs));
    out.add(key("hiddenClosePreflightWindowIDs"), numbers(s.windowCloser().state().hiddenClosePreflightWindowIDs));
    out.add(key("minimizedCloseRescuedWindowIDs"), numbers(s.windowCloser().closeRescue().progress().minimizedCloseRescuedWindowIDs));
    out.add(key("minimizedCloseReopenedWindowIDs"), numbers(s.windowCloser().closeRescue().progress().minimizedCloseReopenedWindowIDs));
    out.add(key("minimizedCloseAXRetriedWindowIDs"), numbers(s.windowCloser().closeRescue().progress().minimizedCloseAXRetriedWindowIDs));
    out.add(key("minimizedCloseRefreshedWindowIDs"), numbers(s.windowCloser().closeRescue().progress().minimizedCloseRefreshedWindowIDs));
    QJsonObject pruned;
    // Only the card's index is written, under its window id.
    for (const auto& [wid, card] : s.closeBatch().state().optimisticallyPrunedCards)
        pruned.insert(QString::number(wid), QJsonObject{{"index", card.index}});
    out.add(key("optimisticallyPrunedCards"), pruned);
    out.add(key("forcedCloseTopRow"), closeOptional(s.closeBatch().state().forcedCloseTopRow));
    out.add(key("closePageTurnRequestSerial"), s.closeBatch().state().closePageTurnRequestSerial);
    out.add(key("pendingClosePageTurnRequestID"), closeOptional(s.closeBatch().state().pendingClosePageTurnRequestID));
    out.add(key("activeClosePageTurnRequestID"), closeOptional(s.closeBatch().state().activeClosePageTurnRequestID));
    out.add(key("isClosePageTurnInFlight"), s.closeBatch().state().isClosePageTurnInFlight);
    out.add(key("closeBatchDidPageTurn"), s.closeBatch().state().closeBatchDidPageTurn);
    out.add(key("thumbnailViewRefreshDeferredForCloseBatch"), s.closeBatch().state().thumbnailViewRefreshDeferredForCloseBatch);
    out.add(key("landingPruneTopRow"), closeOptional(s.closeBatch().state().landingPruneTopRow));
    out.add(key("closeSelectionAnchorID"), closeOptional(s.closeBatch().state().closeSelectionAnchorID));
    out.add(key("closeBatchFirstClosedID"), closeOptional(s.closeBatch().state().closeBatchFirstClosedID));
    out.add(key("playingCloseEffectIDs"), numbers(s.closeBatch().state().playingCloseEffectIDs));
    out.add(key("isCloseShrinkInFlight"), s.closeBatch().state().isCloseShrinkInFlight);
    out.add(key("isClosePhaseAReflowing"), s.closeBatch().state().isClosePhaseAReflowing);
    // As with the records' time-out, the value is when the work is due, not the item itself.
    out.add(key("deferredShrinkWorkItem"), closeOptional(s.closeBatch().state().deferredShrinkDue));
    out.add(key("closeQueueGeneration"), s.closeBatch().state().closeQueueGeneration);
    std::optional<std::vector<uint32_t>> cached;
    // The cache is optional and is dereferenced only when held; otherwise the list stays unset and
    // is written as null.
    if (s.closeBatch().state().cachedLiveWindows)
        cached = PanelReflow::windowIDs(*s.closeBatch().state().cachedLiveWindows);
    out.add(key("cachedLiveWindows"), closeIDs(cached));
    out.add(key("frozenColumnLayoutWidth"), closeOptional(s.panelReflow().state().frozenColumnLayoutWidth));
    out.add(key("frozenContentHeight"), closeOptional(s.panelReflow().state().frozenContentHeight));
    out.add(key("shrinkStartWindowIDs"), closeIDs(s.panelReflow().state().shrinkStartWindowIDs));
    out.add(key("activeShrinkDuration"), closeOptional(s.panelReflow().state().activeShrinkDuration));
    out.add(key("activeCascadeStep"), closeOptional(s.panelReflow().state().activeCascadeStep));
    out.add(key("selectionFollowsLayout"), s.panelReflow().state().selectionFollowsLayout);
    out.add(key("selectionRevealGeneration"), s.panelReflow().state().selectionRevealGeneration);
    out.add(key("closingWindowIDs"), numbers(s.closingWindowIDs()));
    out.add(key("isCloseWorkInFlight"), s.isCloseWorkInFlight());
    out.add(key("closePageTurnLandingDue"), closeOptional(s.closeBatch().state().closePageTurnLandingDue));
});

} // namespace

} // namespace velmor::scenario
