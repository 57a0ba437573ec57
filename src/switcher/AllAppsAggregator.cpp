#include "switcher/AllAppsAggregator.h"

namespace velmor {

AllAppsAggregator::AllAppsAggregator(const OpenSessionState& session, AllAppsHost& host)
    : session(session), host(host), self(std::make_shared<AllAppsAggregator*>(this))
{
}

AllAppsAggregator::~AllAppsAggregator() { *self = nullptr; }

void AllAppsAggregator::setAggregationTrace(std::function<void(const AllAppsAggregation& run)> trace)
{
    aggregationTrace = std::move(trace);
}

int AllAppsAggregator::claimAllAppsInventory()
{
    allAppsInventoryInFlight = true;
    allAppsInventoryOwner = ++allAppsInventoryClaims;
    return allAppsInventoryOwner;
}

void AllAppsAggregator::releaseAllAppsInventory(std::optional<int> owner)
{
    // A run that no longer owns the flag (its session ended, a press claimed it since) leaves it be.
    if (owner && *owner != allAppsInventoryOwner) return;
    allAppsInventoryInFlight = false;
    allAppsInventoryOwner = 0;
}

} // namespace velmor
