#pragma once
#include <cstdint>
#include <map>

namespace velmor {

// The stagger of the cards that move forward after cards before them went: each moving card's
// cascade index (0 moves first) by window number, and how many indices there are. Fewer than two
// moving cards make no cascade.
struct CardReflowCascade {
    std::map<uint32_t, int> indices;
    int count = 0;
    bool operator==(const CardReflowCascade&) const = default;
};

} // namespace velmor
