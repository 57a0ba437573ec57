#pragma once
#include "platform/dispatch/OwnedMutex.h"

namespace velmor {

// The window-server layer's one lock over its tables; it knows its holder so the operations that
// expect their caller to hold it can check that.
using SkyLightLock = dispatch::OwnedMutex;

} // namespace velmor
