#pragma once
#include "model/AXWindowInfo.h"

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace velmor {

// What one all-apps run ended with, as its trace shows it: the run's parameters, its cards (none when
// it gave no result) and the windows it set aside on the way.
struct AllAppsAggregation {
    int expectedGeneration = 0;
    bool isInitialTrigger = false;
    std::optional<std::vector<AXWindowInfo>> cards;
    std::set<uint32_t> rejected; // unregistered surfaces that are no ordinary window
    std::set<uint32_t> deferred; // new surfaces held back while a full-screen change runs
    std::set<uint32_t> closed;   // destroyed during the session, still listed
};

} // namespace velmor
