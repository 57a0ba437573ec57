#pragma once
#include "platform/ax/Element.h"

#include <cstdint>

namespace velmor {

// A window focus mode minimizes, with its element already checked as a real window.
struct FocusModeMinimizeTarget {
    uint32_t windowID = 0;
    int32_t pid = 0;
    ax::Element element;
};

} // namespace velmor
