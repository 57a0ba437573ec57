#pragma once
#include "platform/capture/ContentService.h"

namespace velmor {

// One answer of screen capture's shareable-content query, shared as it is by every capture that
// reads it (the cache hands out the box, never a copy of the list).
struct ShareableContentBox {
    capture::ShareableContent content;
};

} // namespace velmor
