#pragma once
#include "inventory/SkyLight.h"
#include "platform/dispatch/Dispatch.h"

namespace velmor {

// A hand-off box for one window-server snapshot computed in the background: the request starts
// the job and the loader waits for it. The first delivery wins; later ones change nothing. Shared by
// the request, the job and the loader, it lives as long as any of them holds it. Any thread.
class PendingGlobalSnapshot {
public:
    // Delivers the snapshot (none: the window server listed nothing) and wakes every waiter.
    void resolve(SkyLight::SnapshotPtr delivered);
    // Blocks until the box is resolved; then the snapshot, or none.
    SkyLight::SnapshotPtr waitForSnapshot();

private:
    dispatch::Condition condition; // guards the two fields below
    bool resolved = false;
    SkyLight::SnapshotPtr snapshot;
};

} // namespace velmor
