/*
 * Works out which cards moved forward between two orders and in which step of a cascade each one
 * starts. Old slots are looked up by window number, cards with a positive shift are collected in
 * new order, and the set of distinct shifts then decides how they are ranked.
 */
#include "switcher-views/CardReflowDiff.h"

#include <algorithm>
#include <set>

namespace velmor {

CardReflowDiff CardReflowDiff::between(const std::vector<uint32_t>& oldOrder, const std::vector<uint32_t>& newOrder)
{
    std::map<uint32_t, int> oldIndex;
    // A repeated number keeps its later slot, as the travel distance counts it.
    for (size_t i = 0; i < oldOrder.size(); ++i) oldIndex[oldOrder[i]] = static_cast<int>(i);
    struct Moving {
        uint32_t wid;
        int newIndex;
        int shift;
    };
    std::vector<Moving> moving;
    for (size_t i = 0; i < newOrder.size(); ++i) {
        const auto it = oldIndex.find(newOrder[i]);
        if (it == oldIndex.end()) continue;
        // Cards that stay or move back are clamped to 0 and drop out, as do new cards above.
        const int shift = std::max(it->second - static_cast<int>(i), 0);
        if (shift > 0) moving.push_back({newOrder[i], static_cast<int>(i), shift});
    }
    CardReflowDiff diff;
    if (moving.size() < 2) return diff;
    std::set<int> shifts;
    for (const Moving& m : moving) shifts.insert(m.shift);
    if (shifts.size() == 1) {
        for (const Moving& m : moving) {
            // Ranks follow slots, so a card that isn't moving leaves a gap: from 1,2,5,3 to 2,9,3,
            // cards 2 and 3 get ranks 0 and 2, count 3.
            diff.ranks[m.wid] = m.newIndex - moving.front().newIndex;
            diff.count = std::max(diff.count, diff.ranks[m.wid] + 1);
        }
        return diff;
    }
    const std::vector<int> sorted(shifts.begin(), shifts.end());
    // From 1,2,3,4,5 to 2,4,5 the shifts are 1,2,2, so card 2 gets rank 0 and cards 4 and 5 share
    // rank 1.
    for (const Moving& m : moving)
        diff.ranks[m.wid] = static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), m.shift) - sorted.begin());
    diff.count = static_cast<int>(sorted.size());
    diff.grouped = true;
    return diff;
}

} // namespace velmor
