#pragma once
#include "split/RadialSplitSize.h"

#include <optional>

namespace velmor {

// The radial split popup's chosen ring size; none until the pointer, the split key or a quick key
// picks one. Read when the trigger is released.
//
// FIXME: least form. The ring's view observes the size once the split layouts draw it.
class RadialSplitSelection {
public:
    std::optional<RadialSplitSize> size;
};

} // namespace velmor
