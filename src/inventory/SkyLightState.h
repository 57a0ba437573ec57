#pragma once
#include "inventory/SkyLight.h"
#include "inventory/SkyLightLock.h"
#include "platform/dispatch/Dispatch.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

namespace velmor {

// One field ("X", "Y", "Width", "Height") of a window-server entry's bounds; 0 when absent.
double windowBoundsValue(const platform::Value& entry, const QString& key);

// The shared state behind SkyLight's static functions: its queues, semaphore, one-time statics and
// tables. One instance per composition root (AppServices), created on first use and never replaced
// while the root lives. Every table is read and written only while holding `lock`; the bad-element
// handler has a lock of its own.
struct SkyLightState {
    using Key = SkyLight::WindowKey;
    template <class T>
    using PerPid = std::map<int32_t, T>;
    using WidTimes = std::map<uint32_t, double>;
    using WidSet = std::set<uint32_t>;

    SkyLightState();

    // Takes the lock for one critical section. Taking it while this thread holds it already is
    // reported and runs the section under the hold the caller has (a second lock would hang).
    std::unique_lock<SkyLightLock> guard();
    // For operations whose caller holds the lock: a caller that does not is reported, and the lock
    // is taken for the operation.
    std::unique_lock<SkyLightLock> assumeHeld();

    // --- Statics ---
    dispatch::Queue cgsQueue;
    dispatch::Queue zombieBruteForceQueue;
    dispatch::Queue accessibilityCommandsQueue; // one focus sequence at a time, in request order
    dispatch::Semaphore bruteForceSemaphore{2};
    std::once_flag connectionOnce;
    windowserver::ConnectionID connection = 0;
    std::once_flag messagingTimeoutOnce;

    std::mutex badElementHandlerLock;
    SkyLight::BadElementHandler badElementHandler;

    SkyLightLock lock;

    // --- Window lists read for builds (written on the CGS queue only, under lastWindowListMutex) ---
    std::atomic<uint64_t> windowListReads{0};
    std::mutex lastWindowListMutex;
    std::shared_ptr<const SkyLight::WindowListFacts> lastWindowList;
    uint64_t lastWindowListRead = 0; // its number in windowListReads

    // --- Tables (under `lock`) ---
    PerPid<dispatch::Queue> inventoryQueues;
    std::unordered_map<Key, ax::Element> cachedElements;
    std::unordered_map<Key, ax::Element> evictedBadElements;
    std::unordered_map<Key, SkyLight::RaiseFailure> raiseFailures;
    std::unordered_map<Key, SkyLight::FocusRecord> focusRecords;
    PerPid<WidSet> registeredWindows;
    PerPid<SkyLight::PIDScanState> pidScanStates;
    PerPid<uint64_t> repairGenerations;
    PerPid<uint64_t> inventoryGenerations;
    PerPid<uint64_t> inventoryRefreshMarks;
    PerPid<WidTimes> absenceStarts;
    PerPid<WidTimes> residueFirstSeen;
    PerPid<WidTimes> surfaceFirstSeen;
    PerPid<WidSet> closeBlacklist;
    PerPid<SkyLight::ZombieBruteForceState> zombieScanStates;
    PerPid<WidSet> exhaustedZombies;
    PerPid<WidTimes> orderedOutFirstSeen;
    PerPid<WidSet> orderedOutResidue;
    PerPid<double> unhideTimes;
    PerPid<double> hideTimes;
    std::unordered_map<Key, double> closeAttempts;
};

} // namespace velmor
