// The window-server layer: `skylight …` drives its element resolution, cache maintenance, grace
// records and capture; `dump skylight [pid=N]` shows its tables and `dump snapshot` one global window
// snapshot. Work that runs on an app's inventory queue (or a global queue) in the system runs there
// here too: its result line comes when a later `settle` or `advance` lets it run.

#include "inventory/SkyLight.h"
#include "inventory/SkyLightState.h"
#include "platform/sim/Desktop.h"
#include "platform/windowserver/WindowServer.h"
#include "scenario/OutputLine.h"
#include "scenario/ValueJson.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"

#include <QJsonArray>
#include <QJsonObject>

namespace velmor::scenario {

namespace {

namespace ws = windowserver;

// JSON object keys must be text. An int64_t holds every pid and 32-bit window id unchanged, so one
// helper does for both.
QString number(int64_t n) { return QString::number(n); }
// No element prints as null, so an unresolved window still has an entry in the output.
QJsonValue elementJson(const std::optional<ax::Element>& element)
{
    if (!element) return QJsonValue(QJsonValue::Null);
    return QJsonObject{{"pid", element->pid()}, {"id", static_cast<qint64>(element->elementId())}};
}

// QJsonObject orders its keys as text, so window 10 is listed before window 9 whatever the map's
// order.
QJsonObject elementsJson(const SkyLight::ElementMap& elements)
{
    QJsonObject out;
    for (const auto& [wid, element] : elements) out.insert(number(wid), elementJson(element));
    return out;
}

// Works for any map from a window id to a time that JSON can hold as a number; the times are
// printed as stored.
template <class Map>
QJsonObject times(const Map& map)
{
    QJsonObject out;
    for (const auto& [wid, at] : map) out.insert(number(wid), at);
    return out;
}

// For the operations, where `pid=` is required. `dump skylight` reads its own, as it is optional
// there.
int32_t pidOf(const ScriptLine& line) { return static_cast<int32_t>(line.integer(key("pid"))); }

// Keeps the order and any duplicates of the list. An empty list is an error, so the work behind it
// is never started with no window to look for.
std::vector<uint32_t> widsOf(const ScriptLine& line)
{
    std::vector<uint32_t> out;
    for (int64_t w : line.integerList(key("wids"))) out.push_back(static_cast<uint32_t>(w));
    if (out.empty()) throw ScriptError(QStringLiteral("%1: wids= names no window").arg(line.command));
    return out;
}

// Holds the lock only for the lookup. It is released on return, so callers post their work without
// holding it.
dispatch::Queue inventoryQueueOf(int32_t pid)
{
    std::lock_guard lock(SkyLight::lock());
    return SkyLight::inventoryQueue(pid);
}

// Prints one result line of `skylight OP`, stamped when the work finished.
void report(ScenarioContext& ctx, const QString& op, std::initializer_list<std::pair<QString, QJsonValue>> fields)
{
    OutputLine out(key("skylight"));
    out.add(key("op"), op);
    for (const auto& [name, value] : fields) out.add(name, value);
    ctx.write(out);
}

// The candidate the element resolution would build for a window: its entry, title and sorted Spaces.
SkyLight::SpaceCandidate candidateFor(uint32_t wid)
{
    const std::optional<SkyLight::WindowInfo> info = SkyLight::windowInfo(wid);
    std::vector<uint64_t> spaces = SkyLight::spacesForWindow(wid);
    // Sorted so that the same set of Spaces gives the same list, whatever order the lookup
    // returned it in.
    std::sort(spaces.begin(), spaces.end());
    // A window without info still gives a candidate, with an empty title and an empty entry. A
    // window with info but no name also gets the empty title.
    return {{wid, info ? (*info)[ws::kCGWindowName].asString().value_or(QString()) : QString(),
             info ? *info : platform::Value(platform::ValueDict{}), std::nullopt},
            {std::move(spaces)},
            false};
}

// No default case here either, so a new liveness value can draw a compiler warning; the empty
// string is only for a value outside the list.
QString livenessName(SkyLight::WindowLiveness liveness)
{
    switch (liveness) {
    case SkyLight::WindowLiveness::alive: return key("alive");
    case SkyLight::WindowLiveness::dead: return key("dead");
    case SkyLight::WindowLiveness::unknown: return key("unknown");
    }
    return {};
}

// The operations run in two ways. resolve, fresh-resolve, verdict, brute-force, sweep and capture
// post a job and print their line from within it; the others call straight in and print no line of
// their own. subcommand() is given the full list of words, so the chain of branches needs no final
// else.
const CommandRegistrar skylight("skylight", [](ScenarioContext& ctx, const ScriptLine& line) {
    const QString op = line.subcommand({key("resolve"), key("fresh-resolve"), key("repair"), key("brute-force"),
                                        key("sweep"), key("verdict"), key("purge"), key("revoke"), key("invalidate"),
                                        key("forget"), key("hidden"), key("unhidden"), key("close-attempt"),
                                        key("capture")});
    if (op == QLatin1String("resolve") || op == QLatin1String("fresh-resolve") || op == QLatin1String("verdict")) {
        line.allowOnly({key("pid"), key("wid")}, {}, 1);
        const int32_t pid = pidOf(line);
        const uint32_t wid = widOf(line);
        // Read when the command runs, not when the job does. The resolution is thus given the
        // generation of the moment it was asked for, even if that has moved on by the time the
        // queue gets to it.
        const uint64_t generation = SkyLight::repairGeneration(pid);
        // Everything taken from `line` is copied into the job, because the line may be gone when
        // it runs. The context is held by reference and has to outlive the queued work.
        inventoryQueueOf(pid).async([&ctx, op, pid, wid, generation] {
            // The verdict shares the arguments and the queue with the two resolutions but makes no
            // use of the generation.
            if (op == QLatin1String("verdict")) {
                report(ctx, op, {{key("pid"), pid}, {key("wid"), static_cast<qint64>(wid)},
                                 {key("verdict"), livenessName(SkyLight::specialSpaceWindowVerdict(pid, wid))}});
                return;
            }
            const auto element = op == QLatin1String("resolve") ? SkyLight::resolveElement(pid, wid, generation)
                                                                : SkyLight::resolveFreshElement(pid, wid, generation);
            report(ctx, op, {{key("pid"), pid}, {key("wid"), static_cast<qint64>(wid)}, {key("element"), elementJson(element)}});
        });
    } else if (op == QLatin1String("repair")) {
        line.allowOnly({key("pid"), key("wid")}, {}, 1);
        // Only schedules the repair, so the command prints nothing about how it went.
        SkyLight::scheduleElementRepair(pidOf(line), widOf(line));
    } else if (op == QLatin1String("brute-force")) {
        line.allowOnly({key("pid"), key("wids")}, {}, 1);
        const int32_t pid = pidOf(line);
        const std::vector<uint32_t> wids = widsOf(line);
        const uint64_t generation = SkyLight::repairGeneration(pid);
        inventoryQueueOf(pid).async([&ctx, pid, wids, generation] {
            std::vector<SkyLight::SpaceCandidate> candidates;
            // Built inside the job, so titles and Spaces are those at the time the search runs,
            // not when the script line was read.
            for (uint32_t wid : wids) candidates.push_back(candidateFor(wid));
            const SkyLight::ElementMap found = SkyLight::bruteForceResolve(pid, generation, candidates);
            // Registered under the same generation the search was given. The line printed next
            // lists what the search found, whatever the registration makes of it.
            SkyLight::registerResolvedElements(pid, generation, found);
            report(ctx, key("brute-force"), {{key("pid"), pid}, {key("found"), elementsJson(found)}});
        });
    } else if (op == QLatin1String("sweep")) {
        line.allowOnly({key("pid"), key("wids"), key("cursor"), key("budget")}, {}, 1);
        const int32_t pid = pidOf(line);
        const std::vector<uint32_t> wids = widsOf(line);
        // A sweep starts at 0 unless told otherwise. The `next` it prints can be given as
        // `cursor=` to a later sweep to go on from there.
        const auto cursor = static_cast<uint64_t>(line.optionalInteger(key("cursor")).value_or(0));
        const double budget = line.optionalNumber(key("budget")).value_or(SkyLight::kSweepBudgetMilliseconds);
        inventoryQueueOf(pid).async([&ctx, pid, wids, cursor, budget] {
            const auto [found, next] =
                SkyLight::bruteForceSweep(pid, std::set<uint32_t>(wids.begin(), wids.end()), cursor, budget);
            // What a sweep finds is only printed, not registered as `brute-force` does. `next`
            // goes out as text because a JSON number read as a double is exact only up to 2^53,
            // and a rounded cursor would resume at the wrong place.
            report(ctx, key("sweep"), {{key("pid"), pid}, {key("found"), elementsJson(found)},
                                       {key("next"), QString::number(next)}});
        });
    } else if (op == QLatin1String("purge")) {
        line.allowOnly({key("pid"), key("wid")}, {}, 1);
        // The lock is taken here for purgeWindow() and further down for recordCloseAttempt(),
        // while the other direct calls are made without it. Keep that difference when changing a
        // branch.
        std::lock_guard lock(SkyLight::lock());
        SkyLight::purgeWindow(pidOf(line), widOf(line));
    } else if (op == QLatin1String("revoke") || op == QLatin1String("invalidate")) {
        line.allowOnly({key("pid"), key("wid"), key("reason")}, {}, 1);
        // Without `reason=` the call is given the word "scenario", so a reason is passed on either
        // way.
        const QString reason = line.value(key("reason")).value_or(key("scenario"));
        if (op == QLatin1String("revoke")) SkyLight::revokeRegistration(pidOf(line), widOf(line), reason);
        else SkyLight::invalidateDeadWindow(pidOf(line), widOf(line), reason);
    } else if (op == QLatin1String("forget")) {
        line.allowOnly({key("pid")}, {}, 1);
        SkyLight::removeCachedAXElements(pidOf(line));
    } else if (op == QLatin1String("hidden") || op == QLatin1String("unhidden")) {
        line.allowOnly({key("pid")}, {}, 1);
        op == QLatin1String("hidden") ? SkyLight::markHidden(pidOf(line)) : SkyLight::markUnhidden(pidOf(line));
    } else if (op == QLatin1String("close-attempt")) {
        line.allowOnly({key("pid"), key("wid")}, {}, 1);
        std::lock_guard lock(SkyLight::lock());
        SkyLight::recordCloseAttempt(pidOf(line), widOf(line));
    } else if (op == QLatin1String("capture")) {
        line.allowOnly({key("wid"), key("width"), key("height"), key("quality")}, {key("lightweight"), key("exact")}, 1);
        const uint32_t wid = widOf(line);
        // Left-out sizes are passed on as 0 and a left-out quality as 2. The quality is narrowed
        // to 8 bits, so it has to lie within 0 to 255.
        const int width = int(line.optionalInteger(key("width")).value_or(0));
        const int height = int(line.optionalInteger(key("height")).value_or(0));
        const auto quality = static_cast<uint8_t>(line.optionalInteger(key("quality")).value_or(2));
        const bool lightweight = line.hasWord(key("lightweight"));
        const bool exact = line.hasWord(key("exact"));
        // The thumbnail capture calls it from a global queue.
        dispatch::global(dispatch::QoS::userInitiated).async([&ctx, wid, width, height, quality, lightweight, exact] {
            // Only the size of the picture is printed, never its pixels; a capture that gives no
            // image prints null.
            const std::optional<QImage> image = SkyLight::captureWindowImage(wid, width, height, lightweight, exact, quality);
            report(ctx, key("capture"),
                   {{key("wid"), static_cast<qint64>(wid)},
                    {key("image"), image ? QJsonValue(QJsonObject{{"width", image->width()}, {"height", image->height()}})
                                         : QJsonValue(QJsonValue::Null)}});
        });
    }
});

// --- dump skylight ---

QJsonObject processTables(SkyLightState& s, int32_t pid)
{
    // Reads the tables without locking, so the caller must hold the state's guard, as `dump
    // skylight` does. Empty sets and maps are left out, so a missing key means either no record or
    // an empty one.
    QJsonObject out;
    auto addSet = [&](const char* name, const SkyLightState::PerPid<SkyLightState::WidSet>& table) {
        if (auto it = table.find(pid); it != table.end() && !it->second.empty()) out.insert(key(name), numbers(it->second));
    };
    auto addTimes = [&](const char* name, const SkyLightState::PerPid<SkyLightState::WidTimes>& table) {
        if (auto it = table.find(pid); it != table.end() && !it->second.empty()) out.insert(key(name), times(it->second));
    };
    // Unlike the two helpers above it has no test for emptiness, so a stored 0 is printed and
    // differs from a missing record. It is generic because the tables hold different number types;
    // all go out as doubles, exact for whole numbers up to 2^53.
    auto addNumber = [&](const char* name, const auto& table) {
        if (auto it = table.find(pid); it != table.end()) out.insert(key(name), static_cast<double>(it->second));
    };

    // These five tables are keyed by process and window together, so each is walked in full and
    // filtered by pid. The other tables are keyed by the pid alone and are looked up directly.
    QJsonObject elements, evicted, raises, focus, closes;
    for (const auto& [k, element] : s.cachedElements)
        if (k.pid == pid) elements.insert(number(k.windowID), static_cast<qint64>(element.elementId()));
    for (const auto& [k, element] : s.evictedBadElements)
        if (k.pid == pid) evicted.insert(number(k.windowID), static_cast<qint64>(element.elementId()));
    for (const auto& [k, failure] : s.raiseFailures)
        if (k.pid == pid) raises.insert(number(k.windowID), QJsonObject{{"count", qint64(failure.count)}, {"firstAt", failure.firstAt}});
    for (const auto& [k, record] : s.focusRecords)
        if (k.pid == pid) focus.insert(number(k.windowID), QJsonObject{{"at", record.at}, {"unminimize", record.unminimize}});
    for (const auto& [k, at] : s.closeAttempts)
        if (k.pid == pid) closes.insert(number(k.windowID), at);

    // The order of the inserts doesn't show in the output, since QJsonObject sorts its keys.
    addSet("registeredWindows", s.registeredWindows);
    if (!elements.isEmpty()) out.insert(key("cachedElements"), elements);
    if (!evicted.isEmpty()) out.insert(key("evictedBadElements"), evicted);
    if (!raises.isEmpty()) out.insert(key("raiseFailures"), raises);
    if (!focus.isEmpty()) out.insert(key("focusRecords"), focus);
    // Printed whenever the process has a scan state, even with no failures, because the cursor
    // alone tells how far the scan has come. It is text for the same reason as the sweep's `next`.
    if (auto it = s.pidScanStates.find(pid); it != s.pidScanStates.end()) {
        QJsonObject failures;
        for (const auto& [wid, f] : it->second.failures)
            failures.insert(number(wid), QJsonObject{{"fingerprint", QJsonObject{{"spaces", numbers(f.fingerprint.spaces)}}},
                                                     {"attempts", qint64(f.attempts)},
                                                     {"lastAttemptAt", f.lastAttemptAt}});
        out.insert(key("pidScanStates"), QJsonObject{{"cursor", QString::number(it->second.cursor)}, {"failures", failures}});
    }
    addNumber("repairGenerations", s.repairGenerations);
    addNumber("inventoryGenerations", s.inventoryGenerations);
    addNumber("inventoryRefreshMarks", s.inventoryRefreshMarks);
    addTimes("absenceStarts", s.absenceStarts);
    addTimes("residueFirstSeen", s.residueFirstSeen);
    addTimes("surfaceFirstSeen", s.surfaceFirstSeen);
    addSet("closeBlacklist", s.closeBlacklist);
    if (auto it = s.zombieScanStates.find(pid); it != s.zombieScanStates.end()) {
        const SkyLight::ZombieBruteForceState& z = it->second;
        // The cursor is text again, to keep all its digits. The sets are printed even when empty,
        // so this object's keys stay the same.
        out.insert(key("zombieScanStates"), QJsonObject{{"cursor", QString::number(z.cursor)},
                                                        {"seenWids", numbers(z.seenWids)},
                                                        {"deadWids", numbers(z.deadWids)},
                                                        {"epoch", double(z.epoch)},
                                                        {"runningEpoch", double(z.runningEpoch)},
                                                        {"scanGeneration", double(z.scanGeneration)}});
    }
    addSet("exhaustedZombies", s.exhaustedZombies);
    addTimes("orderedOutFirstSeen", s.orderedOutFirstSeen);
    addSet("orderedOutResidue", s.orderedOutResidue);
    addNumber("hideTimes", s.hideTimes);
    addNumber("unhideTimes", s.unhideTimes);
    if (!closes.isEmpty()) out.insert(key("closeAttempts"), closes);
    return out;
}

// Every process any table has a record of.
std::set<int32_t> knownProcesses(const SkyLightState& s)
{
    // The set drops duplicates, as most processes will be in several tables. A process whose only
    // record is an empty set is still listed, and processTables() then gives {} for it.
    std::set<int32_t> pids;
    // For tables keyed by the pid itself; perKey below is for those whose key carries the pid
    // beside the window.
    auto perPid = [&](const auto& table) {
        for (const auto& entry : table) pids.insert(entry.first);
    };
    auto perKey = [&](const auto& table) {
        for (const auto& entry : table) pids.insert(entry.first.pid);
    };
    // This list has to cover every table processTables() prints. If one is added there but not
    // here, a process known only through it is missing from a dump without `pid=`.
    perKey(s.cachedElements);
    perKey(s.evictedBadElements);
    perKey(s.raiseFailures);
    perKey(s.focusRecords);
    perKey(s.closeAttempts);
    perPid(s.registeredWindows);
    perPid(s.pidScanStates);
    perPid(s.repairGenerations);
    perPid(s.inventoryGenerations);
    perPid(s.inventoryRefreshMarks);
    perPid(s.absenceStarts);
    perPid(s.residueFirstSeen);
    perPid(s.surfaceFirstSeen);
    perPid(s.closeBlacklist);
    perPid(s.zombieScanStates);
    perPid(s.exhaustedZombies);
    perPid(s.orderedOutFirstSeen);
    perPid(s.orderedOutResidue);
    perPid(s.hideTimes);
    perPid(s.unhideTimes);
    return pids;
}

const DumpRegistrar skylightDump("skylight", [](ScenarioContext&, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({key("pid")}, {}, 1);
    SkyLightState& s = SkyLight::state();
    // Held until the dump is finished, over both the collecting of the pids and the reading of
    // their tables, so that all the output shows one moment.
    auto guard = s.guard();
    std::set<int32_t> pids = knownProcesses(s);
    // A given pid replaces the collected set instead of filtering it. A process without any record
    // therefore still appears, as {}.
    if (auto pid = line.optionalInteger(key("pid"))) pids = {static_cast<int32_t>(*pid)};
    QJsonObject processes;
    for (int32_t pid : pids) processes.insert(number(pid), processTables(s, pid));
    out.add(key("processes"), processes);
});

// --- dump snapshot ---

const DumpRegistrar snapshotDump("snapshot", [](ScenarioContext&, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({}, {}, 1);
    const std::optional<SkyLight::GlobalWindowSnapshot> snapshot = SkyLight::globalWindowSnapshotSync();
    out.add(key("present"), snapshot.has_value());
    // Without a snapshot the line carries only `present` as false, so a reader has to check that
    // key before the others.
    if (!snapshot) return;
    QJsonArray windows;
    for (const SkyLight::WindowInfo& entry : snapshot->allInfos) {
        // An entry without a window number becomes null instead of being dropped, so places in
        // this array match those in the snapshot's list.
        const auto wid = entry[ws::kCGWindowNumber].asUInt32();
        windows.append(wid ? QJsonValue(static_cast<qint64>(*wid)) : QJsonValue(QJsonValue::Null));
    }
    QJsonObject indexes, spaces, tags, byPid;
    QJsonArray orderedOut;
    // Space ids are unsigned 64-bit numbers, so they are turned into text directly; number() takes
    // a signed value and would print the largest ones as negative.
    for (const auto& [space, index] : snapshot->spaceIndexes) indexes.insert(QString::number(space), qint64(index));
    for (const auto& [wid, ids] : snapshot->spacesByWid) spaces.insert(number(wid), numbers(ids));
    for (const auto& [wid, word] : snapshot->tagsByWid) {
        tags.insert(number(wid), hexText(word));
        // Not a list of the snapshot's own: it is worked out here from the tag words. A window is
        // added when the ordered-out bit is set in its word, whatever other bits are set, and the
        // full word is still printed under `tagsByWid`.
        if (word & ws::kWindowTagOrderedOut) orderedOut.append(static_cast<qint64>(wid));
    }
    for (const auto& [pid, wids] : snapshot->widsByPid) byPid.insert(number(pid), numbers(wids));
    out.add(key("windows"), windows)
        .add(key("onScreenIDs"), numbers(snapshot->onScreenIDs))
        .add(key("visibleSpaces"), numbers(snapshot->visibleSpaces))
        .add(key("normalDesktopSpaces"), numbers(snapshot->normalDesktopSpaces))
        .add(key("spaceIndexes"), indexes)
        .add(key("spacesByWid"), spaces)
        .add(key("tagsByWid"), tags)
        .add(key("orderedOut"), orderedOut)
        .add(key("widsByPid"), byPid);
});

} // namespace

} // namespace velmor::scenario
