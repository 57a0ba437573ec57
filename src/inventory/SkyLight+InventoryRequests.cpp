// Inventory requests: the builder run on the app's inventory queue for one app (delivered on main),
// for many apps from one snapshot, and as the background refresh that registers, resolves and
// starts zombie scans. Two per-app counters tell which results are still valid: the repair
// generation (raised when a window of the app is purged) and the inventory generation (raised by
// every refresh request). A result computed against an outdated view is never delivered as if it
// were current; the empty non-authoritative inventory stands in for it.

#include "inventory/SkyLight.h"

#include "inventory/SkyLightState.h"

#include <mutex>

namespace velmor {

namespace {

// The results of one many-app request, filled from the apps' queues.
struct InventoryResultCollector {
    std::mutex lock;
    std::map<int32_t, SkyLight::OtherSpaceInventory> values;
};

dispatch::Queue queueOf(int32_t pid)
{
    auto guard = SkyLight::state().guard();
    return SkyLight::inventoryQueue(pid);
}

uint64_t valueOr0(const std::map<int32_t, uint64_t>& table, int32_t pid)
{
    auto it = table.find(pid);
    return it == table.end() ? 0 : it->second;
}

void collectInventory(int32_t pid, uint64_t repairGeneration, const SkyLight::SnapshotPtr& snapshot, uint64_t askedAt,
                      const std::shared_ptr<InventoryResultCollector>& collector, dispatch::Group group)
{
    SkyLight::OtherSpaceInventory inventory =
        SkyLight::buildInventory(pid, repairGeneration, false, snapshot.get(), askedAt);
    {
        std::lock_guard guard(collector->lock);
        collector->values[pid] = std::move(inventory);
    }
    group.leave();
}

} // namespace

uint64_t SkyLight::inventoryGeneration(int32_t pid)
{
    SkyLightState& s = state();
    auto guard = s.guard();
    return valueOr0(s.inventoryGenerations, pid);
}

// --- One app, for a panel ---

void SkyLight::requestInventory(int32_t pid, InventoryCompletion completion)
{
    const uint64_t generation = repairGeneration(pid);
    const uint64_t token = inventoryGeneration(pid);
    const uint64_t askedAt = windowListReads();
    queueOf(pid).async([pid, generation, token, askedAt, completion = std::move(completion)] {
        performInventoryRequest(pid, generation, token, completion, askedAt);
    });
}

void SkyLight::performInventoryRequest(int32_t pid, uint64_t repairGeneration, uint64_t token,
                                       InventoryCompletion completion, std::optional<uint64_t> askedAt)
{
    OtherSpaceInventory inventory = buildInventory(pid, repairGeneration, false, nullptr, askedAt);
    // A refresh request during the build may have changed what it saw: build once more.
    if (const uint64_t current = inventoryGeneration(pid); inventory.isAuthoritative && current != token) {
        inventory = buildInventory(pid, repairGeneration, false, nullptr);
        token = current;
    }
    dispatch::main().async([pid, repairGeneration, token, completion = std::move(completion),
                            inventory = std::move(inventory)]() mutable {
        deliverRequestedInventory(pid, repairGeneration, token, completion, std::move(inventory));
    });
}

void SkyLight::deliverRequestedInventory(int32_t pid, uint64_t repairGeneration, uint64_t token,
                                         const InventoryCompletion& completion, OtherSpaceInventory inventory)
{
    const bool current = SkyLight::repairGeneration(pid) == repairGeneration && inventoryGeneration(pid) == token;
    completion(current ? std::move(inventory) : OtherSpaceInventory{});
}

// --- Many apps, one snapshot ---

void SkyLight::inventories(const std::vector<int32_t>& pids, SnapshotPtr snapshot, InventoriesCompletion completion)
{
    if (pids.empty()) {
        dispatch::main().async([completion = std::move(completion)] { completion({}); });
        return;
    }
    auto collector = std::make_shared<InventoryResultCollector>();
    const uint64_t askedAt = windowListReads();
    dispatch::Group group;
    for (int32_t pid : pids) {
        const uint64_t generation = repairGeneration(pid);
        group.enter();
        queueOf(pid).async([pid, generation, snapshot, askedAt, collector, group] {
            collectInventory(pid, generation, snapshot, askedAt, collector, group);
        });
    }
    group.notify(dispatch::main(), [collector, completion = std::move(completion)] {
        std::map<int32_t, OtherSpaceInventory> values;
        {
            std::lock_guard guard(collector->lock);
            values = collector->values;
        }
        completion(std::move(values));
    });
}

// --- Background refresh ---

void SkyLight::requestInventoryRefresh(int32_t pid)
{
    const uint64_t generation = repairGeneration(pid);
    uint64_t token = 0;
    dispatch::Queue queue;
    {
        auto guard = state().guard();
        const auto [claimed, granted] = claimInventoryRefresh(pid, generation);
        if (!granted) return; // the running loop sees the new token after its pass
        token = claimed;
        queue = inventoryQueue(pid);
    }
    const uint64_t askedAt = windowListReads();
    queue.async([pid, generation, token, askedAt] {
        runInventoryRefresh(pid, generation, token, kInventoryRefreshPasses, askedAt);
    });
}

void SkyLight::requestInventoryRefreshes(const std::vector<int32_t>& pids)
{
    struct Refresh {
        int32_t pid;
        uint64_t generation;
        uint64_t token;
        dispatch::Queue queue;
    };
    std::vector<Refresh> refreshes;
    for (int32_t pid : pids) {
        const uint64_t generation = repairGeneration(pid);
        auto guard = state().guard();
        const auto [token, granted] = claimInventoryRefresh(pid, generation);
        if (granted) refreshes.push_back({pid, generation, token, inventoryQueue(pid)});
    }
    if (refreshes.size() < 2) {
        // Alone, a build reads what it needs itself.
        for (const Refresh& r : refreshes) {
            const uint64_t askedAt = windowListReads();
            r.queue.async([r, askedAt] { runInventoryRefresh(r.pid, r.generation, r.token, kInventoryRefreshPasses, askedAt); });
        }
        return;
    }
    const uint64_t askedAt = windowListReads();
    cgsQueue().async([refreshes = std::move(refreshes), askedAt] {
        std::set<int32_t> apps;
        for (const Refresh& r : refreshes) apps.insert(r.pid);
        readWindowListFacts(askedAt, apps);
        for (const Refresh& r : refreshes)
            r.queue.async([r, askedAt] { runInventoryRefresh(r.pid, r.generation, r.token, kInventoryRefreshPasses, askedAt); });
    });
}

std::pair<uint64_t, bool> SkyLight::claimInventoryRefresh(int32_t pid, uint64_t repairGeneration)
{
    SkyLightState& s = state();
    auto held = s.assumeHeld();
    const uint64_t token = ++s.inventoryGenerations[pid];
    auto mark = s.inventoryRefreshMarks.find(pid);
    if (mark != s.inventoryRefreshMarks.end() && mark->second == repairGeneration) return {token, false};
    s.inventoryRefreshMarks[pid] = repairGeneration;
    return {token, true};
}

void SkyLight::runInventoryRefresh(int32_t pid, uint64_t repairGeneration, uint64_t token, int passes,
                                   std::optional<uint64_t> askedAt)
{
    // Only the build's side effects matter here: registrations, resolutions, zombie scans.
    const OtherSpaceInventory inventory = buildInventory(pid, repairGeneration, true, nullptr, askedAt);

    SkyLightState& s = state();
    bool another = false;
    {
        auto guard = s.guard();
        auto endLoop = [&] {
            auto mark = s.inventoryRefreshMarks.find(pid);
            if (mark != s.inventoryRefreshMarks.end() && mark->second == repairGeneration) s.inventoryRefreshMarks.erase(mark);
        };
        auto generation = s.inventoryGenerations.find(pid);
        if (valueOr0(s.repairGenerations, pid) != repairGeneration) {
            endLoop();
        } else if (generation != s.inventoryGenerations.end() && generation->second != token) {
            token = generation->second;
            passes = kInventoryRefreshPasses;
            another = true;
        } else if (inventory.isAuthoritative && inventory.hasRetryableUnresolved && passes >= 2) {
            passes -= 1;
            another = true;
        } else {
            endLoop();
        }
    }
    if (!another) return;
    queueOf(pid).asyncAfter(kInventoryRefreshSpacing, [pid, repairGeneration, token, passes] {
        scheduleInventoryRefresh(pid, repairGeneration, token, passes);
    });
}

void SkyLight::scheduleInventoryRefresh(int32_t pid, uint64_t repairGeneration, uint64_t token, int passes)
{
    dispatch::Queue queue;
    {
        SkyLightState& s = state();
        auto guard = s.guard();
        // The process quit and was forgotten while this pass waited: nothing is left to refresh.
        auto it = s.inventoryQueues.find(pid);
        if (it == s.inventoryQueues.end()) return;
        queue = it->second;
    }
    queue.async([pid, repairGeneration, token, passes] { runInventoryRefresh(pid, repairGeneration, token, passes); });
}

} // namespace velmor
