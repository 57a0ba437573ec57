// Finding the accessibility element of a window number, in rising cost: the cache, the app's
// published windows, and a brute force over remote tokens bounded by a time budget. Keeps the element
// cache and the real-window registration in order.

#include "inventory/SkyLight.h"

#include "inventory/SkyLightState.h"
#include "platform/ax/Accessibility.h"
#include "platform/windowserver/WindowServer.h"
#include "platform/workspace/Workspace.h"
#include "services/AppLog.h"

#include <QtEndian>

#include <algorithm>
#include <limits>

namespace velmor {

using platform::Value;
using platform::ValueArray;
namespace ws = windowserver;

namespace {

// The sweep's upper bound. Reaching it ends a pass and sends the cursor back to 0, so this id
// itself is not tried.
constexpr uint64_t kLastElementID = std::numeric_limits<uint64_t>::max();
// Where the sweep writes the element id, as eight little-endian bytes, so a token has to be at
// least 20 bytes long.
constexpr int kTokenElementOffset = 12;

// A failed read counts as "not a window": only a role that was read and matches passes.
bool readsAsWindowRole(const ax::Element& element)
{
    const ax::AttributeResult role = ax::copyAttribute(element, ax::kAXRoleAttribute);
    return role.ok() && role.value.asString() == ax::kAXWindowRole;
}

// Whether an element found for a wanted window number stands for a live window of it.
bool acceptable(const ax::Element& element)
{
    // Only a size that was read and has an empty side rejects the element. An unreadable size
    // gives unknown, which passes. The role goes first, so an element of another kind costs one
    // message instead of two.
    return readsAsWindowRole(element) &&
           SkyLight::axGeometryLiveness(element).liveness != SkyLight::WindowLiveness::dead;
}

// The caller holds the lock. A process without an entry reads as generation 0, so erasing an entry
// makes jobs that captured 0 look current again; forgetProcess orders its steps around this.
uint64_t generationOf(const SkyLightState& s, int32_t pid)
{
    auto it = s.repairGenerations.find(pid);
    return it == s.repairGenerations.end() ? 0 : it->second;
}

// Removes a window's failure record from its process's scan state, when there is one.
void dropFailureRecord(SkyLightState& s, int32_t pid, uint32_t wid)
{
    if (auto it = s.pidScanStates.find(pid); it != s.pidScanStates.end()) it->second.failures.erase(wid);
}

// Sorting makes the Spaces usable as a fingerprint: bruteForceResolve compares it with the one
// stored at the last failure, and {7, 3} and {3, 7} must count as the same Spaces, or the sweep
// would start over for no reason.
SkyLight::SpaceCandidate candidateFor(uint32_t wid, QString title, SkyLight::WindowInfo info)
{
    std::vector<uint64_t> spaces = SkyLight::spacesForWindow(wid);
    std::sort(spaces.begin(), spaces.end());
    return {{wid, std::move(title), std::move(info), std::nullopt}, {std::move(spaces)}, false};
}

// The candidate of a window the window server lists: titled by its kCGWindowName.
SkyLight::SpaceCandidate candidateFor(uint32_t wid, const SkyLight::WindowInfo& info)
{
    return candidateFor(wid, info[ws::kCGWindowName].asString().value_or(QString()), info);
}

// Whether this very element object is the one given up as bad for the window.
bool isEvicted(const SkyLightState& s, const SkyLight::WindowKey& key, const ax::Element& element)
{
    // Identity, not equality: a newly made element for the same window is let in even if it
    // compares equal to the one given up, and storing it clears the eviction.
    auto it = s.evictedBadElements.find(key);
    return it != s.evictedBadElements.end() && it->second.same(element);
}

// The window's element among the app's published windows, registered; none when it is not published.
std::optional<ax::Element> publishedElement(int32_t pid, uint32_t wid, uint64_t generation)
{
    // The element is returned even when registration declines it, because the generation moved on
    // or the object is evicted. A result therefore does not prove that the cache holds it.
    const SkyLight::ElementMap published = SkyLight::enumerateWindowElements(pid, {wid});
    auto it = published.find(wid);
    if (it == published.end()) return std::nullopt;
    SkyLight::registerResolvedElements(pid, generation, published);
    return it->second;
}

// The brute force for one window, with what it found registered.
std::optional<ax::Element> bruteForcedElement(int32_t pid, uint64_t generation, const SkyLight::SpaceCandidate& candidate)
{
    // Shares the process's scan state with every other sweep for it. The result is also empty,
    // with no sweep made, when the generation has changed or the window is resting after too many
    // failures.
    const SkyLight::ElementMap found = SkyLight::bruteForceResolve(pid, generation, {candidate});
    SkyLight::registerResolvedElements(pid, generation, found);
    auto it = found.find(candidate.window.windowID);
    return it == found.end() ? std::nullopt : std::optional<ax::Element>(it->second);
}

// For tables whose key carries the pid beside the window number. It walks the whole table, and the
// caller holds the lock.
template <class Map>
void eraseProcessKeys(Map& table, int32_t pid)
{
    std::erase_if(table, [pid](const auto& entry) { return entry.first.pid == pid; });
}

// Every record of the process but its repair generation and its inventory queue, which work still
// queued for it may need. The caller holds the lock.
void dropProcessRecords(SkyLightState& s, int32_t pid)
{
    // These five tables are keyed by process and window, the ones below by process alone. A new
    // table with per-process records needs a line here too, or its records would outlive the
    // process and be taken for those of a later one with the same pid.
    eraseProcessKeys(s.cachedElements, pid);
    eraseProcessKeys(s.evictedBadElements, pid);
    eraseProcessKeys(s.raiseFailures, pid);
    eraseProcessKeys(s.focusRecords, pid);
    eraseProcessKeys(s.closeAttempts, pid);
    s.registeredWindows.erase(pid);
    s.pidScanStates.erase(pid);
    s.inventoryGenerations.erase(pid);
    s.inventoryRefreshMarks.erase(pid);
    s.absenceStarts.erase(pid);
    s.residueFirstSeen.erase(pid);
    s.surfaceFirstSeen.erase(pid);
    s.closeBlacklist.erase(pid);
    s.zombieScanStates.erase(pid);
    s.exhaustedZombies.erase(pid);
    s.orderedOutFirstSeen.erase(pid);
    s.orderedOutResidue.erase(pid);
    s.unhideTimes.erase(pid);
    s.hideTimes.erase(pid);
}

} // namespace

// Set once on the system-wide element, which makes it the timeout for the whole process's
// accessibility messages. Both searches below call this before their first message, so that an app
// that does not answer holds them for a bounded time.
void SkyLight::ensureMessagingTimeout()
{
    std::call_once(state().messagingTimeoutOnce, [] { ax::setMessagingTimeout(ax::systemWide(), kMessagingTimeout); });
}

// Dead needs proof: a size that was read and has a side of zero or less, such as 800×0. A failed
// read is unknown and carries its status; an answer that is not a size is unknown with status 0.
SkyLight::GeometryLiveness SkyLight::axGeometryLiveness(const ax::Element& element)
{
    const ax::AttributeResult size = ax::copyAttribute(element, ax::kAXSizeAttribute);
    if (!size.ok()) return {WindowLiveness::unknown, size.status};
    const std::optional<platform::Size> s = size.value.asSize();
    if (!s) return {WindowLiveness::unknown, 0};
    return {s->width > 0 && s->height > 0 ? WindowLiveness::alive : WindowLiveness::dead, 0};
}

// Decides whether registerResolvedElements records a window as a real one. A minimised window
// passes on its role alone, without its subrole being asked; for the others a subrole that cannot
// be read means no.
bool SkyLight::isStandardWindowElement(const ax::Element& element)
{
    if (!readsAsWindowRole(element)) return false;
    if (ax::copyAttribute(element, ax::kAXMinimizedAttribute).value.asBool() == true) return true;
    const ax::AttributeResult subrole = ax::copyAttribute(element, ax::kAXSubroleAttribute);
    return subrole.ok() && subrole.value.asString() == ax::kAXStandardWindowSubrole;
}

// Asks the app for its windows in one read, then each candidate for its number. Only wanted
// numbers come back, and a failed read gives an empty map, which callers cannot tell from "not
// published".
SkyLight::ElementMap SkyLight::enumerateWindowElements(int32_t pid, const std::set<uint32_t>& wanted)
{
    ElementMap found;
    if (wanted.empty()) return found;
    ensureMessagingTimeout();

    // The answers are used by position below: 0 is the list, 1 the focused window, 2 the main
    // window. Changing the order here means changing those indexes.
    const ax::MultipleAttributesResult answer = ax::copyMultipleAttributes(
        ax::createApplication(pid),
        {ax::kAXWindowsAttribute, ax::kAXFocusedWindowAttribute, ax::kAXMainWindowAttribute}, 0);
    if (answer.status != ax::kAXErrorSuccess) return found;

    // The window list first, then the focused and the main window.
    std::vector<ax::Element> candidates;
    if (!answer.values.empty()) {
        if (const ValueArray* windows = answer.values[0].asArray()) {
            // All or nothing: one entry that is not an element discards the whole list, and only
            // the focused and main window are left as candidates.
            const bool allElements =
                std::all_of(windows->begin(), windows->end(), [](const Value& v) { return v.asElement().has_value(); });
            if (allElements)
                for (const Value& v : *windows) candidates.push_back(*v.asElement());
        }
    }
    for (size_t i = 1; i < std::min<size_t>(answer.values.size(), 3); ++i)
        if (auto element = answer.values[i].asElement()) candidates.push_back(*element);

    // The first acceptable element of a number wins, so the list takes precedence over the focused
    // and main window. A rejected element leaves its number open, and a later candidate may still
    // fill it. The cheap set lookups come before acceptable(), which sends messages to the app.
    for (const ax::Element& element : candidates) {
        const ax::WindowResult window = ax::getWindow(element);
        if (window.status != ax::kAXErrorSuccess) continue;
        if (!wanted.count(window.wid) || found.count(window.wid)) continue;
        if (acceptable(element)) found.emplace(window.wid, element);
    }
    return found;
}

// Tries element ids one after another from the cursor and keeps those whose window is wanted.
// Returns what it found and the id the next sweep should start from. The wanted set is a copy
// because found windows are struck from it, which also ends the sweep early.
std::pair<SkyLight::ElementMap, uint64_t> SkyLight::bruteForceSweep(int32_t pid, std::set<uint32_t> wanted,
                                                                    uint64_t cursor, double budgetMilliseconds)
{
    ElementMap found;
    if (wanted.empty()) return {found, cursor};
    ensureMessagingTimeout();
    // One buffer for the whole sweep; only the element id changes from try to try.
    QByteArray token = ax::remoteToken(pid, 0);

    // The clock starts here, after any wait for the semaphore in the caller, and is first tested
    // after one id, so even a used-up budget moves the cursor on by one.
    const double deadline = dispatch::uptime() + budgetMilliseconds / 1000.0;
    if (cursor != kLastElementID) {
        for (;;) {
            qToLittleEndian<uint64_t>(cursor, token.data() + kTokenElementOffset);
            if (const std::optional<ax::Element> element = ax::createWithRemoteToken(token)) {
                const ax::WindowResult window = ax::getWindow(*element);
                if (window.status == ax::kAXErrorSuccess && wanted.count(window.wid) && acceptable(*element)) {
                    found.emplace(window.wid, *element);
                    wanted.erase(window.wid);
                    if (wanted.empty()) break; // the cursor stays on this element id
                }
            }
            // Advanced before the tests, so a sweep stopped by its budget resumes with an untried
            // id: if id 500 was the last one tried, the cursor returned is 501.
            ++cursor;
            // Tested only between ids: one slow answer can carry a sweep past its budget.
            if (dispatch::uptime() >= deadline || cursor == kLastElementID) break;
        }
    }
    // At the top the next sweep begins again at 0, since elements the app made during this pass
    // may have ids already gone by.
    const bool wrapped = cursor == kLastElementID;
    const uint64_t next = wrapped ? 0 : cursor;

    if (!wanted.empty()) {
        QString line = QStringLiteral("[SkyLight] 批量 brute-force pid=%1 未解析出 AX 根的 wid=%2 ").arg(pid).arg(widList(wanted));
        line += wrapped ? QStringLiteral("已扫到顶，游标回绕到 0") : QStringLiteral("下次从 id=%1 继续").arg(next);
        appLog(line);
    }
    return {found, next};
}

// Works on a copy of the process's scan state: decides where to start and which windows still
// deserve a try, sweeps without the lock, then writes the state back whole. Two calls for one
// process at the same time would overwrite each other's records, so they belong on its inventory
// queue.
SkyLight::ElementMap SkyLight::bruteForceResolve(int32_t pid, uint64_t generation,
                                                 const std::vector<SpaceCandidate>& candidates)
{
    if (candidates.empty() || generation != repairGeneration(pid)) return {};
    SkyLightState& s = state();

    PIDScanState scan;
    {
        auto guard = s.guard();
        if (auto it = s.pidScanStates.find(pid); it != s.pidScanStates.end()) scan = it->second;
    }
    const double now = dispatch::uptime();

    // A new window, or one whose Spaces changed, starts the sweep over from element id 0; a window
    // that failed often enough under the same Spaces rests, then gets a clean record.
    bool restart = false;
    for (const SpaceCandidate& candidate : candidates) {
        auto record = scan.failures.find(candidate.window.windowID);
        if (record == scan.failures.end()) {
            restart = true;
        } else if (record->second.fingerprint != candidate.fingerprint) {
            // Dropping the record also drops its count, so the window has all its attempts again
            // under the new Spaces.
            scan.failures.erase(record);
            restart = true;
        } else if (record->second.attempts >= kMaxSweepAttempts && now - record->second.lastAttemptAt >= kFailedScanRest) {
            // No restart here: the window may be tried again, but the sweep goes on from the
            // stored cursor.
            record->second = {candidate.fingerprint, 0, now};
        }
    }
    const uint64_t start = restart ? 0 : scan.cursor;

    // Points into the caller's candidates, which outlive this map. Windows that have used up their
    // attempts are left out, so they neither prolong the sweep nor count another failure.
    std::map<uint32_t, const SpaceCandidate*> eligible;
    for (const SpaceCandidate& candidate : candidates) {
        auto record = scan.failures.find(candidate.window.windowID);
        if (record == scan.failures.end() || record->second.attempts < kMaxSweepAttempts)
            eligible.emplace(candidate.window.windowID, &candidate);
    }
    if (eligible.empty()) {
        auto guard = s.guard();
        s.pidScanStates[pid] = {start, scan.failures};
        return {};
    }

    std::set<uint32_t> wanted;
    for (const auto& [wid, candidate] : eligible) wanted.insert(wid);
    // Limits how many sweeps run at once across processes. The wait happens without the state
    // lock, as a sweep may last its whole budget and others need the lock meanwhile.
    s.bruteForceSemaphore.wait();
    auto [found, next] = bruteForceSweep(pid, wanted, start, kSweepBudgetMilliseconds);
    s.bruteForceSemaphore.signal();

    for (const auto& [wid, candidate] : eligible) {
        if (found.count(wid)) {
            scan.failures.erase(wid);
            continue;
        }
        // A miss counts even if the budget ran out before all ids were tried. A new window gets
        // attempts 1, the next miss makes it 2, and at kMaxSweepAttempts it rests. The rest is
        // measured from the time taken before the sweep.
        auto record = scan.failures.find(wid);
        const int64_t previous = record == scan.failures.end() ? 0 : record->second.attempts;
        scan.failures[wid] = {candidate->fingerprint, previous + 1, now};
    }

    auto guard = s.guard();
    // If the process was purged during the sweep, this state describes the time before and would
    // undo the cursor's reset. The elements are still returned; registerResolvedElements makes its
    // own check.
    if (generationOf(s, pid) == generation) s.pidScanStates[pid] = {next, std::move(scan.failures)};
    return found;
}

// Caches every element given, but records as real windows only the standard ones. Those questions
// go to the app, so they are asked before the lock is taken, and the generation is compared under
// the lock, so a purge made in between wins.
void SkyLight::registerResolvedElements(int32_t pid, uint64_t generation, const ElementMap& elements)
{
    std::set<uint32_t> standard;
    for (const auto& [wid, element] : elements)
        if (isStandardWindowElement(element)) standard.insert(wid);

    SkyLightState& s = state();
    auto guard = s.guard();
    if (generationOf(s, pid) != generation) return;
    for (const auto& [wid, element] : elements) {
        const WindowKey key{pid, wid};
        if (isEvicted(s, key, element)) continue;
        // A different object has arrived for the window, so the eviction has served its purpose.
        // Failures counted against the former element are cleared below for the same reason.
        s.evictedBadElements.erase(key);
        s.cachedElements[key] = element;
        if (standard.count(wid)) s.registeredWindows[pid].insert(wid);
        dropFailureRecord(s, pid, wid);
        s.raiseFailures.erase(key);
    }
}

// The caller holds the lock and vouches for the window: unlike registerResolvedElements this
// compares no generation and records the window as real without asking the element.
void SkyLight::cacheElement(int32_t pid, uint32_t wid, const ax::Element& element)
{
    SkyLightState& s = state();
    auto held = s.assumeHeld();
    const WindowKey key{pid, wid};
    if (isEvicted(s, key, element)) return;
    s.evictedBadElements.erase(key);
    s.cachedElements[key] = element;
    s.registeredWindows[pid].insert(wid);
    if (auto residue = s.residueFirstSeen.find(pid); residue != s.residueFirstSeen.end()) residue->second.erase(wid);
    dropFailureRecord(s, pid, wid);
    s.raiseFailures.erase(key);
}

// The owner check comes before the sweep because a number the window server does not list, or
// lists for another process, cannot be found among this app's elements and would use up the
// budget.
std::optional<ax::Element> SkyLight::resolveElement(int32_t pid, uint32_t wid, uint64_t generation)
{
    if (auto cached = cachedElement(pid, wid)) return cached;
    if (auto published = publishedElement(pid, wid, generation)) return published;
    const std::optional<WindowInfo> info = windowInfo(wid);
    if (!info || (*info)[ws::kCGWindowOwnerPID].asInt32() != pid) return std::nullopt;
    return bruteForcedElement(pid, generation, candidateFor(wid, *info));
}

std::optional<ax::Element> SkyLight::resolveElementOnInventoryQueue(int32_t pid, uint32_t wid)
{
    // Taken before queueing: if the window is purged while this job waits, the search finds its
    // generation outdated and stores nothing. The queue is copied out so that the lock is free
    // while waiting, as the job takes it too.
    const uint64_t generation = repairGeneration(pid);
    dispatch::Queue queue;
    {
        auto guard = state().guard();
        queue = inventoryQueue(pid);
    }
    return queue.syncResult([&] { return resolveElement(pid, wid, generation); });
}

// Passes over the cache, for a caller that no longer wants the cached element. It does not ask the
// window server for an entry either, so the candidate has no title or info; the sweep needs only
// its number and Spaces.
std::optional<ax::Element> SkyLight::resolveFreshElement(int32_t pid, uint32_t wid, uint64_t generation)
{
    if (auto published = publishedElement(pid, wid, generation)) return published;
    return bruteForcedElement(pid, generation, candidateFor(wid, QString(), Value(platform::ValueDict{})));
}

void SkyLight::scheduleElementRepair(int32_t pid, uint32_t wid)
{
    // Captured now, not when the job runs, so that a purge in between cancels the repair.
    const uint64_t generation = repairGeneration(pid);
    SkyLightState& s = state();
    dispatch::Queue queue;
    {
        auto guard = s.guard();
        queue = inventoryQueue(pid);
    }
    queue.async([pid, wid, generation] { repairElement(pid, wid, generation); });
}

// Returns nothing: a successful repair shows only in the cache, through the registration inside
// both searches. The published windows come first because one read may spare a whole sweep.
void SkyLight::repairElement(int32_t pid, uint32_t wid, uint64_t generation)
{
    if (repairGeneration(pid) != generation) {
        appLog(QStringLiteral("[SkyLight] repair 中止（代次已变）pid=%1 wid=%2").arg(pid).arg(wid));
        return;
    }
    if (publishedElement(pid, wid, generation)) return;
    const std::optional<WindowInfo> info = onCGSQueue([wid] { return windowInfo(wid); });
    if (!info || (*info)[ws::kCGWindowOwnerPID].asInt32() != pid) {
        appLog(QStringLiteral("[SkyLight] repair 失败 pid=%1 wid=%2 通道=bruteForce 原因=CGS查询不到该窗或pid不符")
                   .arg(pid)
                   .arg(wid));
        return;
    }
    if (bruteForcedElement(pid, generation, candidateFor(wid, *info))) return;
    appLog(QStringLiteral("[SkyLight] repair 失败 pid=%1 wid=%2 通道=bruteForce 扫描未找到元素").arg(pid).arg(wid));
}

// None when the query fails, lists nothing, or its first entry is not a dictionary, so callers may
// look up keys in the result directly.
std::optional<SkyLight::WindowInfo> SkyLight::windowInfo(uint32_t wid)
{
    const auto list = ws::copyWindowInfo(ws::kCGWindowListOptionIncludingWindow, wid);
    if (!list || list->empty() || !list->front().asDict()) return std::nullopt;
    return list->front();
}

// Judges a window by its cached element alone, without searching for one. Dead means only that the
// element answered and is not a standard window; each missing or failed answer stays unknown.
SkyLight::WindowLiveness SkyLight::specialSpaceWindowVerdict(int32_t pid, uint32_t wid)
{
    const std::optional<ax::Element> element = cachedElement(pid, wid);
    if (!element) return WindowLiveness::unknown;

    if (axGeometryLiveness(*element).liveness == WindowLiveness::dead) {
        // An empty size condemns the cached element, not the window: the element is dropped and
        // the verdict stays unknown, so a later search can supply another.
        invalidateDeadWindow(pid, wid, QStringLiteral("verifiedCachedElement 检出 0×0 空壳"));
        appLog(QStringLiteral("[SkyLight] 检出僵尸空壳 wid=%1，清除 AX 缓存与真窗记名").arg(wid));
        return WindowLiveness::unknown;
    }
    if (ax::copyAttribute(*element, ax::kAXMinimizedAttribute).value.asBool() == true) return WindowLiveness::alive;

    const ax::AttributeResult subrole = ax::copyAttribute(*element, ax::kAXSubroleAttribute);
    // "No value" is an answer (not a standard window); any other failure leaves it undecided.
    if (!subrole.ok() && subrole.status != ax::kAXErrorNoValue) return WindowLiveness::unknown;
    if (subrole.ok() && subrole.value.asString() == ax::kAXStandardWindowSubrole) return WindowLiveness::alive;

    // The registration is withdrawn but the cached element stays, so a later call can judge the
    // window again.
    SkyLightState& s = state();
    bool wasRegistered = false;
    {
        auto guard = s.guard();
        if (auto it = s.registeredWindows.find(pid); it != s.registeredWindows.end())
            wasRegistered = it->second.erase(wid) > 0;
    }
    if (wasRegistered)
        appLog(QStringLiteral("[SkyLight] 撤销真窗记名 pid=%1 wid=%2 来源=specialSpaceWindowVerdict subrole rejected")
                   .arg(pid)
                   .arg(wid));
    return WindowLiveness::dead;
}

// --- Cache maintenance ---

void SkyLight::purgeWindow(int32_t pid, uint32_t wid)
{
    // The caller holds the lock. The registration is left alone; revokeRegistration withdraws
    // that.
    SkyLightState& s = state();
    auto held = s.assumeHeld();
    const WindowKey key{pid, wid};
    s.cachedElements.erase(key);
    s.evictedBadElements.erase(key);
    s.raiseFailures.erase(key);
    s.focusRecords.erase(key);
    if (auto it = s.pidScanStates.find(pid); it != s.pidScanStates.end()) {
        it->second.failures.erase(wid);
        // An element for this number may now sit at an id the sweep has already passed, so the
        // next one starts from the beginning.
        it->second.cursor = 0;
    }
    ++s.inventoryGenerations[pid];
    s.inventoryRefreshMarks.erase(pid);
    // Makes searches under way outdated, so they cannot put back what was just removed. A process
    // without an entry goes from 0 to 1, which also outdates jobs that captured 0.
    ++s.repairGenerations[pid];
}

// Withdraws only the record that the window is real, with its absence, residue and zombie-scan
// marks; the cached element stays. It takes the lock itself, and logs after releasing it, only if
// there was a record to withdraw.
void SkyLight::revokeRegistration(int32_t pid, uint32_t wid, const QString& reason)
{
    SkyLightState& s = state();
    bool wasRegistered = false;
    {
        auto guard = s.guard();
        if (auto it = s.registeredWindows.find(pid); it != s.registeredWindows.end())
            wasRegistered = it->second.erase(wid) > 0;
        if (auto it = s.absenceStarts.find(pid); it != s.absenceStarts.end()) it->second.erase(wid);
        if (auto it = s.residueFirstSeen.find(pid); it != s.residueFirstSeen.end()) it->second.erase(wid);
        if (auto it = s.zombieScanStates.find(pid); it != s.zombieScanStates.end()) {
            it->second.deadWids.erase(wid);
            it->second.seenWids.erase(wid);
        }
    }
    if (wasRegistered)
        appLog(QStringLiteral("[SkyLight] 撤销真窗记名 pid=%1 wid=%2 来源=%3").arg(pid).arg(wid).arg(reason));
}

// Narrower than purgeWindow: the generations, the sweep cursor and the eviction stay, so a search
// under way may still register a new element for the window. It takes the lock itself.
void SkyLight::invalidateDeadWindow(int32_t pid, uint32_t wid, const QString& reason)
{
    SkyLightState& s = state();
    bool wasRegistered = false;
    {
        auto guard = s.guard();
        const WindowKey key{pid, wid};
        s.cachedElements.erase(key);
        s.raiseFailures.erase(key);
        if (auto it = s.registeredWindows.find(pid); it != s.registeredWindows.end())
            wasRegistered = it->second.erase(wid) > 0;
        dropFailureRecord(s, pid, wid);
        if (auto it = s.absenceStarts.find(pid); it != s.absenceStarts.end()) it->second.erase(wid);
    }
    if (wasRegistered)
        appLog(QStringLiteral("[SkyLight] 撤销真窗记名 pid=%1 wid=%2 来源=invalidateDeadWindow %3")
                   .arg(pid)
                   .arg(wid)
                   .arg(reason));
}

// For a process that goes on running: its elements and registrations go, while records such as
// hide times and close attempts stay.
void SkyLight::removeCachedAXElements(int32_t pid)
{
    SkyLightState& s = state();
    std::set<uint32_t> registered;
    {
        auto guard = s.guard();
        eraseProcessKeys(s.cachedElements, pid);
        eraseProcessKeys(s.evictedBadElements, pid);
        eraseProcessKeys(s.raiseFailures, pid);
        eraseProcessKeys(s.focusRecords, pid);
        if (auto it = s.registeredWindows.find(pid); it != s.registeredWindows.end()) {
            registered = std::move(it->second);
            s.registeredWindows.erase(it);
        }
        s.pidScanStates.erase(pid);
        s.absenceStarts.erase(pid);
        s.residueFirstSeen.erase(pid);
        s.zombieScanStates.erase(pid);
        s.surfaceFirstSeen.erase(pid);
        s.closeBlacklist.erase(pid);
        s.inventoryGenerations.erase(pid);
        s.inventoryRefreshMarks.erase(pid);
        // Advanced, not erased: back at 0 it could match a job queued earlier, which would then
        // fill the emptied cache with its old results.
        ++s.repairGenerations[pid];
    }
    if (!registered.empty())
        appLog(QStringLiteral("[SkyLight] 撤销真窗记名 pid=%1 wids=%2 来源=removeCachedAXElements 全量清缓存")
                   .arg(pid)
                   .arg(widList(registered)));
}

// Clears the records twice: at once, and again when the work queued for the process has drained.
// Only the second time do the repair generation and the inventory queue go as well.
void SkyLight::forgetProcess(int32_t pid)
{
    SkyLightState& s = state();
    std::optional<dispatch::Queue> inventory;
    {
        auto guard = s.guard();
        dropProcessRecords(s, pid);
        // A copy, so that the queue can be used after the lock is released.
        if (auto it = s.inventoryQueues.find(pid); it != s.inventoryQueues.end()) inventory = it->second;
    }
    // The generation and the queue go only once the work already queued for the process has run:
    // its inventory queue, the zombie scans it started, and the results those sent to main. Until
    // then a job may still compare its generation, and one reading as 0 again could pass as current.
    auto finish = [pid] {
        // Results the zombie scans sent to main are queued ahead of this block, so they have been
        // handled by the time it runs.
        dispatch::main().async([pid] {
            // The pid was reused meanwhile: what is recorded now is the new process's.
            if (workspace::runningApplication(pid)) return;
            SkyLightState& st = state();
            auto guard = st.guard();
            // Jobs that ran meanwhile may have recorded something again.
            dropProcessRecords(st, pid);
            // From here the pid reads as generation 0, as if it had never been seen.
            st.repairGenerations.erase(pid);
            st.inventoryQueues.erase(pid);
        });
    };
    // The order follows the work: inventory jobs can start zombie scans, and those send results to
    // main. Queueing the zombie step before the inventory queue has drained could let it overtake
    // a scan not yet started.
    auto afterZombieScans = [finish] { zombieBruteForceQueue().async(finish); };
    if (inventory) inventory->async(afterZombieScans);
    else afterZombieScans();
}

} // namespace velmor
