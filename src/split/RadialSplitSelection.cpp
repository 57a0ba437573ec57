/*
 * Stores the new value before emitting, so a directly connected slot that reads the selection back
 * already sees it; setting nullopt again emits nothing.
 */
#include "split/RadialSplitSelection.h"

namespace velmor {

void RadialSplitSelection::setSize(std::optional<RadialSplitSize> size)
{
    if (size == currentSize) return;
    currentSize = size;
    emit sizeChanged();
}

void RadialSplitSelection::setAxis(std::optional<RadialSplitAxis> axis)
{
    if (axis == currentAxis) return;
    currentAxis = axis;
    emit axisChanged();
}

} // namespace velmor
