#pragma once
#include <cstdint>

namespace velmor {

// A window of the target Space that the inventory has not registered as a real window yet; focus
// mode enumerates its app's elements to tell.
struct FocusModeUnregisteredCandidate {
    uint32_t windowID = 0;
    int32_t pid = 0;
};

} // namespace velmor
