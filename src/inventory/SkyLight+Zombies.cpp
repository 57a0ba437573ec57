// The zombie scan: the window server keeps listing surfaces of windows that are gone, and such a
// surface has no element, just like a live window on another Space whose app does not publish it.
// The scan settles it by sweeping the app's whole remote-token element space for the suspects, in
// 500 ms sweeps on the serial zombie queue. An epoch per app tells a running scan whether it is
// still the current one; nothing cancels a superseded scan, it stops at its next step.

#include "inventory/SkyLight.h"

#include "inventory/SkyLightState.h"
#include "platform/ax/Accessibility.h"
#include "services/AppLog.h"

namespace velmor {

namespace {

using ZombieState = SkyLight::ZombieBruteForceState;

uint64_t generationOf(const SkyLightState& s, int32_t pid)
{
    auto it = s.repairGenerations.find(pid);
    return it == s.repairGenerations.end() ? 0 : it->second;
}

const std::set<uint32_t>& registeredOf(const SkyLightState& s, int32_t pid)
{
    static const std::set<uint32_t> none;
    auto it = s.registeredWindows.find(pid);
    return it == s.registeredWindows.end() ? none : it->second;
}

// The windows a scan still looks for: the latest suspects that are neither registered nor declared.
std::set<uint32_t> targetsOf(const SkyLightState& s, int32_t pid, const ZombieState& state,
                             const std::set<uint32_t>& candidates)
{
    const std::set<uint32_t>& registered = registeredOf(s, pid);
    std::set<uint32_t> out;
    for (uint32_t wid : candidates)
        if (!registered.count(wid) && !state.deadWids.count(wid)) out.insert(wid);
    return out;
}

bool readsAs(const ax::Element& element, const QString& attribute, const QString& expected)
{
    const ax::AttributeResult result = ax::copyAttribute(element, attribute);
    return result.ok() && result.value.asString() == expected;
}

// A found element proves a live window when it is a window, and minimized or a standard window.
bool provesLiveWindow(const ax::Element& element)
{
    if (!readsAs(element, ax::kAXRoleAttribute, ax::kAXWindowRole)) return false;
    if (ax::copyAttribute(element, ax::kAXMinimizedAttribute).value.asBool() == true) return true;
    return readsAs(element, ax::kAXRoleAttribute, ax::kAXWindowRole) &&
           readsAs(element, ax::kAXSubroleAttribute, ax::kAXStandardWindowSubrole);
}

} // namespace

void SkyLight::startZombieScan(int32_t pid, uint64_t generation, const std::set<uint32_t>& candidates)
{
    std::optional<ZombieScanGrant> grant;
    {
        auto guard = state().guard();
        grant = beginZombieScan(pid, generation, candidates);
    }
    if (!grant) return;
    zombieBruteForceQueue().async([pid, generation, grant = *grant] {
        runZombieScan(pid, generation, grant.epoch, grant.cursor);
    });
}

std::optional<SkyLight::ZombieScanGrant> SkyLight::beginZombieScan(int32_t pid, uint64_t generation,
                                                                   const std::set<uint32_t>& candidates)
{
    SkyLightState& s = state();
    auto held = s.assumeHeld();
    auto existing = s.zombieScanStates.find(pid);
    ZombieState st = existing == s.zombieScanStates.end() ? ZombieState{} : existing->second;

    // A new repair generation or a new suspect starts the element space over and forgets the dead.
    bool reset = existing == s.zombieScanStates.end() ? generation != 0 : st.scanGeneration != generation;
    for (uint32_t wid : candidates)
        if (!st.seenWids.count(wid)) reset = true;
    if (reset) {
        st.cursor = 0;
        st.deadWids.clear();
    }

    const std::set<uint32_t> targets = targetsOf(s, pid, st, candidates);
    std::optional<ZombieScanGrant> grant;
    if (!targets.empty() && (st.runningEpoch == 0 || reset || st.runningEpoch != st.epoch)) {
        st.epoch += 1;
        st.runningEpoch = st.epoch;
        grant = ZombieScanGrant{st.epoch, st.cursor};
    }
    // Otherwise the running scan of this epoch reads the new suspects at its next step.
    st.seenWids = candidates;
    st.scanGeneration = generation;
    s.zombieScanStates[pid] = std::move(st);
    return grant;
}

void SkyLight::runZombieScan(int32_t pid, uint64_t generation, uint64_t epoch, uint64_t cursor)
{
    SkyLightState& s = state();
    for (;;) {
        std::set<uint32_t> targets;
        {
            auto guard = s.guard();
            auto it = s.zombieScanStates.find(pid);
            if (it != s.zombieScanStates.end() && it->second.epoch == epoch && it->second.scanGeneration == generation)
                targets = targetsOf(s, pid, it->second, it->second.seenWids);
            if (targets.empty()) {
                endZombieScan(pid, epoch);
                return;
            }
        }

        s.bruteForceSemaphore.wait();
        const auto [found, next] = bruteForceSweep(pid, targets, cursor, kSweepBudgetMilliseconds);
        s.bruteForceSemaphore.signal();

        // A sweep that found every target stops on the last one's element id, so a found window this
        // scan cannot register would be found again at once, sweep after sweep.
        bool rejected = false;
        bool outdated = false;
        for (const auto& [wid, element] : found) {
            if (!provesLiveWindow(element)) {
                rejected = true;
                continue;
            }
            {
                auto guard = s.guard();
                // Found while the app's windows were purged: it stays a suspect for the next scan.
                outdated = outdated || generationOf(s, pid) != generation;
                if (generationOf(s, pid) == generation) {
                    s.registeredWindows[pid].insert(wid);
                    if (auto st = s.zombieScanStates.find(pid); st != s.zombieScanStates.end())
                        st->second.deadWids.erase(wid);
                    if (auto ex = s.exhaustedZombies.find(pid); ex != s.exhaustedZombies.end()) {
                        ex->second.erase(wid);
                        if (ex->second.empty()) s.exhaustedZombies.erase(ex);
                    }
                }
            }
            appLog(QStringLiteral("[SkyLight] brute-force 扫到未记名存活窗口，补记名保护 pid=%1 wid=%2").arg(pid).arg(wid));
        }

        // That next scan comes with the purge's new generation; this one has nothing left to learn.
        if (outdated) {
            auto guard = s.guard();
            endZombieScan(pid, epoch);
            return;
        }
        // An element that is not a live standard window proves nothing: search on past it. Only a
        // sweep that found every target stopped on a found id; one that ran out of budget stopped on
        // an id it has not looked at yet.
        const bool stoppedOnFind = found.size() == targets.size();
        const uint64_t resume = rejected && stoppedOnFind && next != 0 ? next + 1 : next;

        ZombieSweepOutcome outcome;
        {
            auto guard = s.guard();
            outcome = finishZombieSweep(pid, epoch, generation, resume);
        }
        if (outcome.finished) {
            if (!outcome.declared.empty())
                appLog(QStringLiteral("[SkyLight] brute-force 穷尽 %1仍无存活 AX 窗，判僵尸剔除 pid=%2 wids=%3")
                           .arg(resume == 0 ? QStringLiteral("UInt64 全空间")
                                          : QStringLiteral("0..<%1").arg(kZombieScanCursorCap))
                           .arg(pid)
                           .arg(widList(outcome.declared)));
            return;
        }
        cursor = resume;
    }
}

SkyLight::ZombieSweepOutcome SkyLight::finishZombieSweep(int32_t pid, uint64_t epoch, uint64_t generation,
                                                         uint64_t cursor)
{
    SkyLightState& s = state();
    auto held = s.assumeHeld();
    auto it = s.zombieScanStates.find(pid);
    if (it == s.zombieScanStates.end() || it->second.epoch != epoch || it->second.scanGeneration != generation)
        return {true, {}};
    ZombieState& st = it->second;
    const std::set<uint32_t> suspects = targetsOf(s, pid, st, st.seenWids);
    if (cursor > 0 && cursor < kZombieScanCursorCap) {
        st.cursor = cursor;
        return {false, {}};
    }
    // The element space is exhausted (wrapped, or past the cap) without finding them.
    st.deadWids.insert(suspects.begin(), suspects.end());
    if (!suspects.empty()) s.exhaustedZombies[pid].insert(suspects.begin(), suspects.end());
    st.cursor = cursor;
    st.runningEpoch = 0;
    return {true, suspects};
}

void SkyLight::endZombieScan(int32_t pid, uint64_t epoch)
{
    SkyLightState& s = state();
    auto held = s.assumeHeld();
    auto it = s.zombieScanStates.find(pid);
    if (it != s.zombieScanStates.end() && it->second.runningEpoch == epoch) it->second.runningEpoch = 0;
}

SkyLight::InventoryZombies SkyLight::zombieWindowsForInventory(int32_t pid, const std::set<uint32_t>& registered,
                                                               const std::set<uint32_t>& present)
{
    SkyLightState& s = state();
    auto held = s.assumeHeld();
    auto counts = [&](uint32_t wid) { return present.count(wid) && !registered.count(wid); };
    InventoryZombies out;
    if (auto it = s.zombieScanStates.find(pid); it != s.zombieScanStates.end()) {
        std::erase_if(it->second.deadWids, [&](uint32_t wid) { return !counts(wid); });
        out.zombies = it->second.deadWids;
    }
    if (auto it = s.exhaustedZombies.find(pid); it != s.exhaustedZombies.end()) {
        std::erase_if(it->second, [&](uint32_t wid) { return !counts(wid); });
        out.exhausted = it->second;
        if (it->second.empty()) s.exhaustedZombies.erase(it);
    }
    return out;
}

} // namespace velmor
