/*
 * Shares out a fixed number of slots with a counter and a list of waiting continuations, both
 * guarded by one lock. acquire draws an id and waits in waitForSlot, which takes a free slot or
 * joins the list; release passes its slot to a waiter or, when nobody waits, back to the counter.
 * Whichever of release and the cancel handler removes a waiter under the lock also resumes it, so
 * a continuation is never resumed by both.
 */
#include "thumbnails/SwitcherCaptureLimiter.h"

#include "services/AppServices.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace velmor {

using dispatch::Async;
using dispatch::Continuation;
using dispatch::TaskPriority;

SwitcherCaptureLimiter& SwitcherCaptureLimiter::shared() { return AppServices::current().shared<SwitcherCaptureLimiter>(); }

void SwitcherCaptureLimiter::noteHeld()
{
    mostHeld = std::max(mostHeld, kSlots - available);
}

Async<bool> SwitcherCaptureLimiter::waitForSlot(uint64_t id, TaskPriority priority)
{
    co_return co_await dispatch::withContinuation<bool>([this, id, priority](Continuation<bool> c) {
        std::unique_lock guard(lock);
        // Checked under the lock that the cancel handler takes too: a handler that ran before this
        // waiter was listed found nothing to remove, and the waiter would stay queued.
        if (dispatch::isTaskCancelled()) {
            guard.unlock();
            c.resume(false);
            return;
        }
        if (available >= 1) {
            --available;
            noteHeld();
            guard.unlock();
            c.resume(true);
            return;
        }
        waiters.push_back({id, priority, c});
    });
}

Async<bool> SwitcherCaptureLimiter::acquire(TaskPriority priority)
{
    uint64_t id = 0;
    {
        std::lock_guard guard(lock);
        id = nextWaiterId++;
    }
    // The handler is in place before the wait starts: a cancel between the two is seen by the wait.
    co_return co_await dispatch::withTaskCancellationHandler(waitForSlot(id, priority), [this, id] {
        std::optional<Continuation<bool>> removed;
        {
            std::lock_guard guard(lock);
            auto it = std::find_if(waiters.begin(), waiters.end(), [id](const Waiter& w) { return w.id == id; });
            if (it == waiters.end()) return; // served already
            removed = it->continuation;
            waiters.erase(it);
        }
        removed->resume(false);
    });
}

void SwitcherCaptureLimiter::release()
{
    std::optional<Continuation<bool>> next;
    {
        std::lock_guard guard(lock);
        if (waiters.empty()) {
            ++available;
            return;
        }
        auto pick = waiters.begin();
        for (auto it = waiters.begin(); it != waiters.end(); ++it) {
            // Strictly greater keeps the earliest among equals: medium, high, high picks the
            // second.
            if (dispatch::rawValue(it->priority) > dispatch::rawValue(pick->priority)) pick = it;
        }
        // `available` stays unchanged, so a newcomer in acquire cannot take the slot in between.
        next = pick->continuation;
        waiters.erase(pick);
    }
    next->resume(true);
}

SwitcherCaptureLimiter::Snapshot SwitcherCaptureLimiter::snapshot() const
{
    std::lock_guard guard(lock);
    Snapshot s;
    s.available = available;
    s.mostHeld = mostHeld;
    for (const Waiter& w : waiters)
        s.waiters.push_back(w.priority);
    return s;
}

} // namespace velmor
