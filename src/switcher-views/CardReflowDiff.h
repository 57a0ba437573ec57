#pragma once
#include <cstdint>
#include <map>
#include <vector>

namespace velmor {

// How the cards behind closed ones move forward: each surviving card's shift is how many slots it
// moves towards the front. Cards that move get a cascade rank: with one shift for all, their distance
// in the new order from the first moving card; with several shifts, the place of their shift among the
// distinct shifts, smallest first. Fewer than two moving cards make no cascade. Pure; any thread.
struct CardReflowDiff {
    std::map<uint32_t, int> ranks; // window number → cascade group, 0 starts first
    int count = 0;                 // groups
    bool grouped = false;          // ranked by distinct shifts

    static CardReflowDiff between(const std::vector<uint32_t>& oldOrder, const std::vector<uint32_t>& newOrder);

    bool operator==(const CardReflowDiff&) const = default;
};

} // namespace velmor
