#pragma once
#include "model/AXWindowInfo.h"

#include <cstdint>
#include <set>
#include <vector>

namespace velmor {

// What one run of the window loader hands its completion: the cards of one app and what the
// window inventory could not settle about its other windows.
struct LoadedWindows {
    std::vector<AXWindowInfo> cards; // in display order
    // Windows the window server lists for the app that no element stands for yet.
    int unresolvedCount = 0;
    bool hasRetryableUnresolved = false; // some of those may still resolve later
    std::set<uint32_t> ghostWindowIDs;   // unresolved windows known to be ghosts
    // False: the answer proves nothing about the app's windows; the verdict drops it.
    bool isAuthoritative = false;
    // Only the current-Space scope sets it: none here, but some on other Spaces.
    bool hasOtherSpaceWindows = false;
};

} // namespace velmor
