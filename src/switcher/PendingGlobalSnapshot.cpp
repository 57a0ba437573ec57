#include "switcher/PendingGlobalSnapshot.h"

namespace velmor {

void PendingGlobalSnapshot::resolve(SkyLight::SnapshotPtr delivered)
{
    condition.update([&] {
        if (resolved) return;
        snapshot = std::move(delivered);
        resolved = true;
    });
}

SkyLight::SnapshotPtr PendingGlobalSnapshot::waitForSnapshot()
{
    SkyLight::SnapshotPtr copy;
    condition.wait([&] {
        if (!resolved) return false;
        // Read under the condition's lock; once resolved the pointer never changes.
        copy = snapshot;
        return true;
    });
    return copy;
}

} // namespace velmor
