#pragma once
#include "split/RadialSplitAxis.h"
#include "split/RadialSplitSize.h"

#include <optional>

namespace velmor {

// The radial split popup's chosen ring size; none until the pointer, the split key or a quick key
// picks one. Read when the trigger is released. The axis is the one a click on the ring chose for
// the scroll wheel; none scales uniformly.
//
// FIXME: least form. The ring's view observes the size once the split layouts draw it.
class RadialSplitSelection {
public:
    std::optional<RadialSplitSize> size;
    std::optional<RadialSplitAxis> axis;
};

} // namespace velmor
