#pragma once
#include "split/SplitLayoutKind.h"

namespace velmor {

// The classic split popup's highlighted layout, read when the trigger is released.
//
// FIXME: least form. The popup's view observes the kind once the split layouts draw it.
class SplitLayoutSelection {
public:
    SplitLayoutKind kind = SplitLayoutKind::left;
};

} // namespace velmor
