/*
 * Answers window and Space questions from the window server and keeps timed per-process records
 * behind SkyLight's static functions. Space queries turn a raw platform::Value into ids, sets or
 * maps; parts that cannot be read drop out instead of raising errors. Queues, tables and the lock
 * live in one shared SkyLightState. Functions that use guard() take the lock themselves and must
 * be called without it, while inventoryQueue, isHideProtected and recordCloseAttempt use
 * assumeHeld() and expect the caller to hold it already.
 */
#include "inventory/SkyLight.h"

#include "inventory/SkyLightState.h"
#include "platform/screens/Screens.h"
#include "platform/windowserver/WindowServer.h"
#include "services/AppServices.h"

#include <QStringList>

#include <algorithm>

namespace velmor {

using platform::Value;
using platform::ValueArray;
namespace ws = windowserver;

namespace {

// A list of Space ids, or none when the value is not an array of unsigned 64-bit numbers.
std::optional<std::vector<uint64_t>> spaceIDs(const Value& value)
{
    const ValueArray* array = value.asArray();
    if (!array) return std::nullopt;
    std::vector<uint64_t> out;
    out.reserve(array->size());
    // All or nothing: one entry that is not an unsigned number rejects the whole list, so a
    // half-read answer never passes for a complete one. An empty array still gives an empty list,
    // not nullopt.
    for (const Value& v : *array) {
        auto id = v.asUInt64();
        if (!id) return std::nullopt;
        out.push_back(*id);
    }
    return out;
}

// The display dictionaries of a managed-display answer; anything but an array means no displays.
const ValueArray& displayList(const Value& displaySpaces)
{
    // The function returns a reference, so the fallback has to outlive the call. For the same
    // reason the Value passed in must stay alive while the caller loops over the result.
    static const ValueArray none;
    const ValueArray* displays = displaySpaces.asArray();
    return displays ? *displays : none;
}

Value fetchDisplaySpaces()
{
    return SkyLight::onCGSQueue([] { return ws::copyManagedDisplaySpaces(SkyLight::mainConnection()); });
}

} // namespace

// --- Statics ---

SkyLightState& SkyLight::state() { return AppServices::current().shared<SkyLightState>(); }

ws::ConnectionID SkyLight::mainConnection()
{
    SkyLightState& s = state();
    // The connection is asked for once; threads that arrive during the first call wait for it and
    // then read the same id.
    std::call_once(s.connectionOnce, [&] { s.connection = ws::mainConnectionID(); });
    return s.connection;
}

dispatch::Queue SkyLight::cgsQueue() { return state().cgsQueue; }
dispatch::Queue SkyLight::zombieBruteForceQueue() { return state().zombieBruteForceQueue; }
dispatch::Queue SkyLight::accessibilityCommandsQueue() { return state().accessibilityCommandsQueue; }
// Handed out so that a caller can hold the lock across several steps, as the assumeHeld()
// operations require.
SkyLightLock& SkyLight::lock() { return state().lock; }
dispatch::Semaphore& SkyLight::bruteForceSemaphore() { return state().bruteForceSemaphore; }

// The set yields its ids in ascending order, so {12, 7} prints as "[7, 12]" and an empty set as
// "[]".
QString SkyLight::widList(const std::set<uint32_t>& wids)
{
    QStringList parts;
    for (uint32_t wid : wids) parts << QString::number(wid);
    return QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
}

// --- Space and tag queries ---

std::vector<uint64_t> SkyLight::spacesForWindow(uint32_t wid)
{
    // An unreadable answer and a window without Spaces both end as an empty list here.
    const Value answer =
        onCGSQueue([wid] { return ws::copySpacesForWindows(mainConnection(), ws::kCGSAllSpacesMask, {wid}); });
    return spaceIDs(answer).value_or(std::vector<uint64_t>{});
}

// Windows with no Spaces or no readable answer are left out of the map, so a missing key means
// "unknown or none". For {10, 11} answered by [[1], []], only 10 -> [1] is returned.
std::map<uint32_t, std::vector<uint64_t>> SkyLight::spacesByWindow(const std::vector<uint32_t>& wids)
{
    std::map<uint32_t, std::vector<uint64_t>> byWid;
    if (wids.empty()) return byWid;
    const ws::ConnectionID cid = mainConnection();

    // One call for all: usable when it answers one Space list per asked window, in order. Asked for
    // one window, the server answers that window's list itself.
    const Value answer = ws::copySpacesForWindows(cid, ws::kCGSAllSpacesMask, wids);
    if (wids.size() == 1) {
        // A flat list is final even when empty. If the single answer is not flat, it may still be
        // a nested list with one entry, which the next block accepts.
        if (auto flat = spaceIDs(answer)) {
            if (!flat->empty()) byWid[wids.front()] = std::move(*flat);
            return byWid;
        }
    }
    if (const ValueArray* perWindow = answer.asArray(); perWindow && perWindow->size() == wids.size()) {
        std::vector<std::vector<uint64_t>> lists;
        lists.reserve(wids.size());
        for (const Value& entry : *perWindow) {
            auto ids = spaceIDs(entry);
            // Stopping early leaves `lists` shorter than `wids`; the size check below then rejects
            // the batch, so no window is given another's Spaces.
            if (!ids) break;
            lists.push_back(std::move(*ids));
        }
        if (lists.size() == wids.size()) {
            for (size_t i = 0; i < wids.size(); ++i)
                if (!lists[i].empty()) byWid[wids[i]] = std::move(lists[i]);
            return byWid;
        }
    }

    // The answer cannot be matched to the windows: ask one by one.
    for (uint32_t wid : wids) {
        auto ids = spaceIDs(ws::copySpacesForWindows(cid, ws::kCGSAllSpacesMask, {wid}));
        if (ids && !ids->empty()) byWid[wid] = std::move(*ids);
    }
    return byWid;
}

std::vector<uint64_t> SkyLight::currentSpaceIDs() { return currentSpaceIDs(fetchDisplaySpaces()); }

std::vector<uint64_t> SkyLight::currentSpaceIDs(const Value& displaySpaces)
{
    std::vector<uint64_t> out;
    for (const Value& display : displayList(displaySpaces)) {
        const Value& current = display[ws::kCurrentSpaceKey];
        // Displays without a readable current Space are skipped, so a position in the result does
        // not identify a display.
        if (!current.asDict()) continue;
        if (auto id = current[ws::kSpaceID64Key].asUInt64()) out.push_back(*id);
    }
    return out;
}

// Returns 0 when there is no main screen or its display has no UUID.
uint64_t SkyLight::mainDisplayCurrentSpace()
{
    const std::optional<screens::Screen> screen = screens::mainScreen();
    if (!screen) return 0;
    const std::optional<QString> uuid = ws::displayUUID(screen->displayID);
    if (!uuid) return 0;
    return onCGSQueue([&] { return ws::managedDisplayGetCurrentSpace(mainConnection(), *uuid); });
}

std::set<uint64_t> SkyLight::normalDesktopSpaces(const std::optional<Value>& displaySpaces)
{
    // Callers that already hold a display answer can pass it in, so several questions are settled
    // from one snapshot; without it a fresh one is fetched.
    const Value displays = displaySpaces ? *displaySpaces : fetchDisplaySpaces();
    std::set<uint64_t> out;
    for (const Value& display : displayList(displays)) {
        const ValueArray* spaces = display[ws::kSpacesKey].asArray();
        if (!spaces) continue;
        for (const Value& space : *spaces) {
            // A missing or non-integer type counts as special.
            const auto type = space[ws::kSpaceTypeKey].asInt64();
            const auto id = space[ws::kSpaceID64Key].asUInt64();
            if (type == ws::kSpaceTypeDesktop && id) out.insert(*id);
        }
    }
    return out;
}

// Positions count from 1 and restart on every display, so two Spaces on different displays can
// share a number. A display listing ids 5, none, 9 gives 5 -> 1 and 9 -> 3.
std::map<uint64_t, int64_t> SkyLight::spaceIndexes(const std::optional<Value>& displaySpaces)
{
    const Value displays = displaySpaces ? *displaySpaces : fetchDisplaySpaces();
    std::map<uint64_t, int64_t> out;
    for (const Value& display : displayList(displays)) {
        const ValueArray* spaces = display[ws::kSpacesKey].asArray();
        if (!spaces) continue;
        int64_t position = 0;
        for (const Value& space : *spaces) {
            ++position; // an entry without an id still takes its place
            if (auto id = space[ws::kSpaceID64Key].asUInt64()) out[*id] = position;
        }
    }
    return out;
}

// With normal desktops {5}, a window on {5, 8} gives false and one on {8} gives true. nullopt
// means its Spaces are not known. The desktop set must be complete, because a Space missing from
// it counts as special.
std::optional<bool> SkyLight::isOnlyOnSpecialSpaces(uint32_t wid, const std::set<uint64_t>& normalDesktops,
                                                    const std::map<uint32_t, std::vector<uint64_t>>& spacesByWid)
{
    auto it = spacesByWid.find(wid);
    if (it == spacesByWid.end() || it->second.empty()) return std::nullopt;
    for (uint64_t space : it->second)
        if (normalDesktops.count(space)) return false;
    return true;
}

std::optional<bool> SkyLight::isSpecialSpaceWindow(uint32_t wid)
{
    // The whole verdict runs as one job on the CGS queue, covering both the desktop list and the
    // window's Spaces.
    return onCGSQueue([wid] { return computeSpecialSpaceVerdict(wid); });
}

std::optional<bool> SkyLight::computeSpecialSpaceVerdict(uint32_t wid)
{
    return isOnlyOnSpecialSpaces(wid, normalDesktopSpaces(), spacesByWindow({wid}));
}

std::map<uint32_t, uint64_t> SkyLight::windowTags(const std::vector<uint32_t>& wids)
{
    std::map<uint32_t, uint64_t> tags;
    if (wids.empty()) return tags;
    std::vector<uint32_t> sorted = wids;
    std::sort(sorted.begin(), sorted.end());
    // std::unique only drops neighbouring duplicates, hence the sorted copy. The count caps the
    // walk below: {4, 4, 9} allows two steps, even if the iterator would go on.
    const size_t distinct = size_t(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
    ws::WindowIterator iterator = ws::windowQuery(mainConnection(), wids, 0).copyWindows();
    // The iterator may end sooner; windows it does not report stay out of the map.
    for (size_t step = 0; step < distinct && iterator.advance(); ++step) tags[iterator.windowID()] = iterator.tags();
    return tags;
}

std::set<uint32_t> SkyLight::onScreenWindowIDs()
{
    std::set<uint32_t> out;
    const auto list = ws::copyWindowInfo(ws::kCGWindowListOptionOnScreenOnly, ws::kCGNullWindowID);
    // A failed listing returns the same empty set as a screen without windows.
    if (!list) return out;
    for (const Value& entry : *list)
        if (auto wid = entry[ws::kCGWindowNumber].asUInt32()) out.insert(*wid);
    return out;
}

// --- Queues and generations ---

dispatch::Queue SkyLight::inventoryQueue(int32_t pid)
{
    SkyLightState& s = state();
    // `held` must stay a named local: if the caller lacked the lock, it owns the lock taken here
    // until the function returns. Lookup and insertion then form one step, and a pid cannot get
    // two queues.
    auto held = s.assumeHeld();
    auto it = s.inventoryQueues.find(pid);
    if (it != s.inventoryQueues.end()) return it->second;
    dispatch::Queue queue =
        dispatch::queue(QStringLiteral("com.vorn.skyLight.inventory.%1").arg(pid), dispatch::QoS::userInitiated);
    s.inventoryQueues.emplace(pid, queue);
    return queue;
}

uint64_t SkyLight::repairGeneration(int32_t pid)
{
    SkyLightState& s = state();
    auto guard = s.guard();
    auto it = s.repairGenerations.find(pid);
    // A process without an entry reads as generation 0.
    return it == s.repairGenerations.end() ? 0 : it->second;
}

// --- Grace records ---

namespace {

// Whether a stamp of the process exists and is younger than `grace`.
bool within(const std::map<int32_t, double>& stamps, int32_t pid, double grace)
{
    auto it = stamps.find(pid);
    // Reads a shared table, so callers hold the lock. The limit is exclusive: with a grace of 2, a
    // stamp at 10 counts at 11.9 but not at 12.
    return it != stamps.end() && dispatch::uptime() - it->second < grace;
}

} // namespace

void SkyLight::markUnhidden(int32_t pid)
{
    SkyLightState& s = state();
    // The clock is read before the lock, so time spent waiting for it does not make the stamp
    // later.
    const double now = dispatch::uptime();
    auto guard = s.guard();
    s.unhideTimes[pid] = now;
}

void SkyLight::markHidden(int32_t pid)
{
    SkyLightState& s = state();
    const double now = dispatch::uptime();
    auto guard = s.guard();
    // Overwrites the previous hide stamp but leaves the unhide stamp alone, so both graces can run
    // at once for one process.
    s.hideTimes[pid] = now;
}

bool SkyLight::isInUnhideRecoveryGrace(int32_t pid)
{
    SkyLightState& s = state();
    auto guard = s.guard();
    return within(s.unhideTimes, pid, kUnhideRecoveryGrace);
}

bool SkyLight::isInHideGrace(int32_t pid)
{
    SkyLightState& s = state();
    auto guard = s.guard();
    return within(s.hideTimes, pid, kHideGrace);
}

// Uses the same stamp as isInHideGrace with its own limit, and only for windows registered under
// this process.
bool SkyLight::isHideProtected(int32_t pid, uint32_t wid)
{
    SkyLightState& s = state();
    auto held = s.assumeHeld();
    auto registered = s.registeredWindows.find(pid);
    if (registered == s.registeredWindows.end() || !registered->second.count(wid)) return false;
    return within(s.hideTimes, pid, kHideProtection);
}

void SkyLight::recordCloseAttempt(int32_t pid, uint32_t wid)
{
    SkyLightState& s = state();
    auto held = s.assumeHeld();
    const double now = dispatch::uptime();
    // Expired attempts of all processes are purged on each new record, which keeps the table from
    // growing without end.
    std::erase_if(s.closeAttempts, [now](const auto& entry) { return now - entry.second >= kCloseAttemptWindow; });
    s.closeAttempts[{pid, wid}] = now;
}

bool SkyLight::hasRecentCloseAttempt(int32_t pid, uint32_t wid)
{
    SkyLightState& s = state();
    auto guard = s.guard();
    auto it = s.closeAttempts.find({pid, wid});
    // The age is checked again because old entries stay in the table until the next
    // recordCloseAttempt.
    return it != s.closeAttempts.end() && dispatch::uptime() - it->second < kCloseAttemptWindow;
}

} // namespace velmor
