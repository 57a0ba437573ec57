// Ordered-out residue: windows some apps leave behind that the window server still lists with a
// normal layer and size, but no longer draws and no longer returns when asked for them alone. The
// accessibility list often still shows them, so without these checks they would become cards that
// cannot be focused. A grace rule hides them from panels after 5.0 s; the inventory also drops them
// without grace; the pre-action check reports dead ones so the caller reopens the app instead.

#include "inventory/SkyLight.h"

#include "inventory/SkyLightState.h"
#include "platform/ax/Accessibility.h"
#include "platform/windowserver/WindowServer.h"
#include "services/AppLog.h"

#include <mutex>

namespace velmor {

using platform::Value;
namespace ws = windowserver;
using Liveness = SkyLight::WindowLiveness;

namespace {

// Whether the window server answers the single-window query with nothing at all. A failed call is
// none: `unlisted` tells an empty answer, `noAnswer` a failed one.
struct SingleQuery {
    bool unlisted = false; // an empty list came back
    bool noAnswer = false; // the call failed
};
SingleQuery askAlone(uint32_t wid)
{
    const auto list = ws::copyWindowInfo(ws::kCGWindowListOptionIncludingWindow, wid);
    if (!list) return {false, true};
    return {list->empty(), false};
}

bool tagOrderedOut(const SkyLight::TagMap& tags, uint32_t wid)
{
    auto it = tags.find(wid);
    return it != tags.end() && (it->second & ws::kWindowTagOrderedOut);
}

// The app's entries among the infos, for the given windows (a later entry replaces an earlier one).
std::map<uint32_t, const Value*> entriesOf(int32_t pid, const std::set<uint32_t>& windows,
                                           const std::vector<SkyLight::WindowInfo>& infos)
{
    std::map<uint32_t, const Value*> out;
    for (const Value& entry : infos) {
        if (entry[ws::kCGWindowOwnerPID].asInt32() != pid) continue;
        const std::optional<uint32_t> wid = entry[ws::kCGWindowNumber].asUInt32();
        if (wid && windows.count(*wid)) out[*wid] = &entry;
    }
    return out;
}

template <class T>
void keepOnly(std::map<uint32_t, T>& table, const std::set<uint32_t>& windows)
{
    std::erase_if(table, [&](const auto& entry) { return !windows.count(entry.first); });
}

} // namespace

// --- The grace rule ---

std::set<uint32_t> SkyLight::orderedOutResidueCheck(int32_t pid, const std::set<uint32_t>& windows,
                                                    const std::vector<WindowInfo>& infos,
                                                    const std::set<uint32_t>& onScreen, const TagMap& tags, bool prune)
{
    const bool hidden = isAppHidden(pid);
    SkyLightState& s = state();
    std::set<uint32_t> hideProtected;
    {
        auto guard = s.guard();
        for (uint32_t wid : windows)
            if (isHideProtected(pid, wid)) hideProtected.insert(wid);
    }

    // Each window's residue record. The single-window query is asked last, only where the other
    // conditions already hold: its answer cannot change the verdict anywhere else.
    struct Record {
        double width = 0;
        double height = 0;
        bool residue = false;
    };
    std::map<uint32_t, Record> records;
    for (const auto& [wid, entry] : entriesOf(pid, windows, infos)) {
        Record record{windowBoundsValue(*entry, ws::kCGWindowBoundsWidth), windowBoundsValue(*entry, ws::kCGWindowBoundsHeight)};
        record.residue = !onScreen.count(wid) && record.width > 0 && record.height > 0 && !tagOrderedOut(tags, wid) &&
                         !hidden && !hideProtected.count(wid) && askAlone(wid).unlisted;
        records.emplace(wid, record);
    }

    const double now = dispatch::uptime();
    std::set<uint32_t> hide;
    auto guard = s.guard();
    SkyLightState::WidTimes& firstSeen = s.orderedOutFirstSeen[pid];
    SkyLightState::WidSet& reported = s.orderedOutResidue[pid];
    for (uint32_t wid : windows) {
        auto record = records.find(wid);
        if (record == records.end() || !record->second.residue) {
            firstSeen.erase(wid);
            reported.erase(wid);
            continue;
        }
        const double start = firstSeen.try_emplace(wid, now).first->second;
        const double elapsed = now - start;
        if (elapsed < kOrderedOutResidueGrace) continue;
        hide.insert(wid);
        // One line per episode: the window stays hidden on every later check without a new line.
        if (reported.insert(wid).second)
            appLog(QStringLiteral("[SkyLight] ordered-out 残留窗隐藏 pid=%1 wid=%2 持续%3s w=%4 h=%5")
                       .arg(pid)
                       .arg(wid)
                       .arg(QString::asprintf("%.1f", elapsed), doubleText(record->second.width),
                            doubleText(record->second.height)));
    }
    if (prune) {
        keepOnly(firstSeen, windows);
        std::erase_if(reported, [&](uint32_t wid) { return !windows.count(wid); });
    }
    if (firstSeen.empty()) s.orderedOutFirstSeen.erase(pid);
    if (reported.empty()) s.orderedOutResidue.erase(pid);
    return hide;
}

std::set<uint32_t> SkyLight::orderedOutResidueWindows(int32_t pid, const std::set<uint32_t>& windows,
                                                      const GlobalWindowSnapshot* snapshot)
{
    if (windows.empty()) return {};
    if (snapshot)
        return orderedOutResidueCheck(pid, windows, snapshot->entriesOf(pid), snapshot->onScreenIDs,
                                      snapshot->tagsByWid, true);
    return onCGSQueue([&]() -> std::set<uint32_t> {
        const std::optional<GlobalWindowSnapshot> fresh = makeGlobalWindowSnapshot();
        if (!fresh) return {};
        return orderedOutResidueCheck(pid, windows, fresh->entriesOf(pid), fresh->onScreenIDs, fresh->tagsByWid, true);
    });
}

std::map<int32_t, std::set<uint32_t>> SkyLight::sweepOrderedOutResidue(
    const std::map<int32_t, std::set<uint32_t>>& windowsByPid, const GlobalWindowSnapshot* snapshot)
{
    auto sweep = [&](const GlobalWindowSnapshot& s) {
        std::map<int32_t, std::set<uint32_t>> out;
        for (const auto& [pid, windows] : windowsByPid) {
            if (windows.empty()) continue;
            std::set<uint32_t> hide =
                orderedOutResidueCheck(pid, windows, s.entriesOf(pid), s.onScreenIDs, s.tagsByWid, true);
            if (!hide.empty()) out.emplace(pid, std::move(hide));
        }
        return out;
    };
    if (snapshot) return sweep(*snapshot);
    return onCGSQueue([&]() -> std::map<int32_t, std::set<uint32_t>> {
        const std::optional<GlobalWindowSnapshot> fresh = makeGlobalWindowSnapshot();
        if (!fresh) return {};
        return sweep(*fresh);
    });
}

// --- Without grace ---

std::set<uint32_t> SkyLight::immediateOrderedOutWindows(int32_t pid, const std::set<uint32_t>& windows,
                                                        const std::vector<WindowInfo>& infos, const TagMap& tags,
                                                        const std::set<uint32_t>& hiddenExceptions)
{
    std::set<uint32_t> out;
    if (windows.empty()) return out;
    const bool hidden = isAppHidden(pid);
    // Any entry of the window counts here, whoever owns it, as the window server lists it.
    std::map<uint32_t, const Value*> entries;
    for (const Value& entry : infos)
        if (auto wid = entry[ws::kCGWindowNumber].asUInt32(); wid && windows.count(*wid)) entries[*wid] = &entry;

    for (uint32_t wid : windows) {
        auto found = entries.find(wid);
        if (found == entries.end()) continue;
        const Value& entry = *found->second;
        if (hidden && !hiddenExceptions.count(wid)) continue;
        if (entry[ws::kCGWindowLayer].asInt64() != 0) continue;
        if (entry[ws::kCGWindowIsOnscreen].asBool().value_or(false)) continue;
        const Value& bounds = entry[ws::kCGWindowBounds];
        const std::optional<double> width = bounds[ws::kCGWindowBoundsWidth].asDouble();
        const std::optional<double> height = bounds[ws::kCGWindowBoundsHeight].asDouble();
        if (!width || !height || *width <= 0 || *height <= 0) continue;
        if (tagOrderedOut(tags, wid)) continue;
        // Asked last; a failed query counts as unlisted here.
        const SingleQuery alone = askAlone(wid);
        if (alone.unlisted || alone.noAnswer) out.insert(wid);
    }
    return out;
}

bool SkyLight::isOrderedOutHit(uint32_t wid, int32_t pid)
{
    return onCGSQueue([&] { return orderedOutHitOnQueue(wid, pid); });
}

std::set<uint32_t> SkyLight::orderedOutHits(const std::vector<uint32_t>& wids, int32_t pid)
{
    // One turn of the CGS queue for all of them: a panel over hundreds of windows asks this for
    // every card, and a turn each cost a thread hand-over each.
    return onCGSQueue([&] {
        std::set<uint32_t> hits;
        for (uint32_t wid : wids)
            if (orderedOutHitOnQueue(wid, pid)) hits.insert(wid);
        return hits;
    });
}

bool SkyLight::orderedOutHitOnQueue(uint32_t wid, int32_t pid)
{
    const SingleQuery alone = askAlone(wid);
    if (!alone.unlisted && !alone.noAnswer) return false;
    const auto all = ws::copyWindowInfo(ws::kCGWindowListOptionAll, ws::kCGNullWindowID);
    if (!all) return false;
    const Value* entry = nullptr;
    for (const Value& candidate : *all)
        if (candidate[ws::kCGWindowNumber].asUInt32() == wid) {
            entry = &candidate;
            break;
        }
    if (!entry) return false;
    if (isAppHidden(pid)) return false;
    {
        auto guard = state().guard();
        if (isHideProtected(pid, wid)) {
            appLog(QStringLiteral("[SkyLight] ordered-out 命中但处于 hide 尝试判死保护，放行记名真窗 pid=%1 wid=%2")
                       .arg(pid)
                       .arg(wid));
            return false;
        }
    }
    if ((*entry)[ws::kCGWindowLayer].asInt64() != 0) return false;
    if ((*entry)[ws::kCGWindowIsOnscreen].asBool().value_or(false)) return false;
    const Value& bounds = (*entry)[ws::kCGWindowBounds];
    const std::optional<double> width = bounds[ws::kCGWindowBoundsWidth].asDouble();
    const std::optional<double> height = bounds[ws::kCGWindowBoundsHeight].asDouble();
    if (!width || !height || *width <= 0 || *height <= 0) return false;
    return !tagOrderedOut(windowTags({wid}), wid);
}

// --- Before an action ---

void SkyLight::preActionDeathCheck(const std::vector<DeadCandidate>& windows, int32_t pid,
                                   const DeadSetCompletion& completion)
{
    std::vector<uint32_t> wids;
    wids.reserve(windows.size());
    for (const DeadCandidate& candidate : windows) wids.push_back(candidate.windowID);
    completion(judgeOrderedOutHits(windows, pid, orderedOutHits(wids, pid)));
}

std::set<uint32_t> SkyLight::judgeOrderedOutHits(const std::vector<DeadCandidate>& windows, int32_t pid,
                                                 const std::set<uint32_t>& hits)
{
    std::set<uint32_t> dead;
    if (hits.empty()) return dead;
    for (const DeadCandidate& candidate : windows) {
        const uint32_t wid = candidate.windowID;
        if (!hits.count(wid)) continue;
        if (!candidate.element) {
            appLog(QStringLiteral("[SkyLight] 动作前即时判死 ordered-out 残留 pid=%1 wid=%2（无AX元素，纯CGS判定），改走重开")
                       .arg(pid)
                       .arg(wid));
            dead.insert(wid);
            continue;
        }
        const GeometryLiveness geometry = axGeometryLiveness(*candidate.element);
        if (geometry.liveness == Liveness::alive) {
            appLog(QStringLiteral("[SkyLight] ordered-out 命中但 AX 几何存活，放行动画真窗 pid=%1 wid=%2").arg(pid).arg(wid));
            continue;
        }
        if (geometry.liveness == Liveness::dead) {
            appLog(QStringLiteral("[SkyLight] 动作前即时判死 ordered-out 残留 pid=%1 wid=%2 活性=0×0空壳，改走重开")
                       .arg(pid)
                       .arg(wid));
            dead.insert(wid);
            continue;
        }
        if (geometry.error != ax::kAXErrorInvalidUIElement) {
            appLog(QStringLiteral("[SkyLight] ordered-out 命中但 AX 几何读不到 sizeErr=%1，保守放行 pid=%2 wid=%3")
                       .arg(geometry.error)
                       .arg(pid)
                       .arg(wid));
            continue;
        }
        // -25202: the old token is gone. Right after a re-show that is normal; otherwise only a
        // fresh element of the same window proves it alive.
        if (isInUnhideRecoveryGrace(pid)) {
            appLog(QStringLiteral("[SkyLight] ordered-out 命中 -25202 但处于 unhide 恢复宽限，放行健康隐藏窗 pid=%1 wid=%2")
                       .arg(pid)
                       .arg(wid));
            continue;
        }
        const ElementMap fresh = enumerateWindowElements(pid, {wid});
        if (auto it = fresh.find(wid); it != fresh.end()) {
            {
                auto guard = state().guard();
                cacheElement(pid, wid, it->second);
            }
            appLog(QStringLiteral(
                       "[SkyLight] ordered-out 命中 -25202 但同 wid 重新枚举到鲜元素，按活窗 token 脱节放行并换 token pid=%1 wid=%2")
                       .arg(pid)
                       .arg(wid));
            continue;
        }
        appLog(QStringLiteral(
                   "[SkyLight] 动作前即时判死 ordered-out 残留 pid=%1 wid=%2 sizeErr=-25202 且同 wid 无鲜元素（真死壳），改走重开")
                   .arg(pid)
                   .arg(wid));
        dead.insert(wid);
    }
    return dead;
}

namespace {

// The windows the many-app check judged dead, filled from several queues.
struct DeadWindowCollector {
    std::mutex lock;
    std::set<uint32_t> ids;
};

} // namespace

void SkyLight::preActionDeathChecks(DeadCandidatesByApp apps, DeadSetCompletion completion)
{
    // The hits come first and all in one turn, queued on the CGS queue rather than a thread per app
    // waiting there in line; the element checks, which may wait on a slow app, run side by side.
    cgsQueue().async([apps = std::move(apps), completion = std::move(completion)]() mutable {
        auto collector = std::make_shared<DeadWindowCollector>();
        dispatch::Group group;
        for (auto& [pid, windows] : apps) {
            std::set<uint32_t> hits;
            for (const DeadCandidate& candidate : windows)
                if (orderedOutHitOnQueue(candidate.windowID, pid)) hits.insert(candidate.windowID);
            if (hits.empty()) continue;
            group.enter();
            dispatch::global(dispatch::QoS::userInitiated)
                .async([pid, windows = std::move(windows), hits = std::move(hits), collector, group]() mutable {
                    const std::set<uint32_t> dead = judgeOrderedOutHits(windows, pid, hits);
                    {
                        std::lock_guard guard(collector->lock);
                        collector->ids.insert(dead.begin(), dead.end());
                    }
                    group.leave();
                });
        }
        group.notify(dispatch::main(), [collector, completion = std::move(completion)] {
            std::set<uint32_t> dead;
            {
                std::lock_guard guard(collector->lock);
                dead = collector->ids;
            }
            completion(std::move(dead));
        });
    });
}

void SkyLight::preActionDeathCheckAsync(std::vector<DeadCandidate> windows, int32_t pid, DeadSetCompletion completion)
{
    dispatch::global(dispatch::QoS::userInitiated)
        .async([windows = std::move(windows), pid, completion = std::move(completion)] {
            preActionDeathCheck(windows, pid, completion);
        });
}

} // namespace velmor
