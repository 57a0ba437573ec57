/*
 * Stores the layout before signalling, so slots read the new one.
 */
#include "split/SplitLayoutSelection.h"

namespace velmor {

void SplitLayoutSelection::setKind(SplitLayoutKind kind)
{
    if (kind == current) return;
    current = kind;
    emit kindChanged();
}

} // namespace velmor
