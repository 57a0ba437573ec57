#pragma once
// Bounds how many windows are being captured at the same moment, across every capture of the
// process, to eight. A capture holds a slot from just before it asks for pixels until its picture
// has been checked. When the slots are used up, captures queue; a freed slot passes straight to the
// waiter of the highest task priority, the longest-waiting first among equals. A capture whose task
// is cancelled while it waits leaves the queue at once with false and never gets the slot.
//
// One instance per composition root (shared()); any thread. The lock is held only for the list and
// the counter, never across an await or a resume.

#include "platform/dispatch/Continuation.h"
#include "platform/dispatch/Task.h"
#include "platform/dispatch/TaskPriority.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace velmor {

class SwitcherCaptureLimiter {
public:
    static constexpr int kSlots = 8;

    static SwitcherCaptureLimiter& shared();

    // True when a slot is granted (the caller then releases it exactly once); false when the task
    // was cancelled before or while waiting.
    dispatch::Async<bool> acquire(dispatch::TaskPriority priority);
    void release();

    struct Snapshot {
        int available = 0;
        std::vector<dispatch::TaskPriority> waiters; // arrival order
        int mostHeld = 0;                            // the most slots ever held at once
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot() const;

private:
    struct Waiter {
        uint64_t id = 0;
        dispatch::TaskPriority priority = dispatch::TaskPriority::medium;
        dispatch::Continuation<bool> continuation;
    };

    dispatch::Async<bool> waitForSlot(uint64_t id, dispatch::TaskPriority priority);
    void noteHeld(); // under the lock

    mutable std::mutex lock;
    int available = kSlots;
    std::vector<Waiter> waiters;
    uint64_t nextWaiterId = 1;
    int mostHeld = 0;
};

} // namespace velmor
