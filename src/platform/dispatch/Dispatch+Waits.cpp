// Semaphores, groups and conditions. Their state is plain; the waiting itself belongs to the
// executor (a condition variable for real, a hand-over of the baton in virtual time).

#include "platform/dispatch/Dispatch.h"

#include "platform/dispatch/Executor.h"

#include <QtGlobal>

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace velmor::dispatch {

// Semaphore

struct Semaphore::State {
    std::mutex mutex;
    std::condition_variable cv;
    long count = 0;
};

Semaphore::Semaphore(long initial) : state(std::make_shared<State>())
{
    state->count = initial;
}

Semaphore::~Semaphore() = default;

bool Semaphore::wait(std::optional<Seconds> timeout, Origin origin)
{
    // The local copy keeps the mutex and condition variable alive while this thread blocks, even
    // if the Semaphore is destroyed meanwhile.
    auto s = state;
    return Executor::current().wait(
        s->mutex, s->cv,
        [&s] {
            // The test and the decrement are one step, so a true answer has already taken a unit.
            // With a count of 1 and two waiters, the first takes it to 0 and the second keeps
            // waiting. An executor must therefore end the wait on the first true answer.
            if (s->count <= 0)
                return false;
            --s->count;
            return true;
        },
        timeout, WaitInfo{"semaphore", origin});
}

void Semaphore::signal()
{
    auto s = state;
    {
        std::lock_guard lock(s->mutex);
        ++s->count;
    }
    Executor::current().notify(s->cv);
}

// Group

struct Group::State {
    std::mutex mutex;
    std::condition_variable cv;
    long count = 0;
    std::vector<std::pair<Queue, Closure>> notifications;
};

Group::Group() : state(std::make_shared<State>()) {}

Group::~Group() = default;

void Group::enter()
{
    std::lock_guard lock(state->mutex);
    ++state->count;
}

void Group::leave()
{
    auto s = state;
    std::vector<std::pair<Queue, Closure>> due;
    {
        std::lock_guard lock(s->mutex);
        if (s->count <= 0) {
            qWarning("velmor dispatch: Group::leave() without a matching enter(); ignored");
            return;
        }
        // After two enter() calls, the first leave() lowers the count to 1 and stops here; the
        // second reaches 0 and goes on to release the notifications.
        if (--s->count > 0)
            return;
        // Taking the whole list under the lock makes each notification run for one drain of the
        // group, and lets the posting below happen without the lock. The group can then be entered
        // again with an empty list.
        due = std::exchange(s->notifications, {});
    }
    for (auto& [queue, fn] : due)
        queue.async(std::move(fn));
    Executor::current().notify(s->cv);
}

void Group::notify(const Queue& queue, Closure fn)
{
    {
        std::lock_guard lock(state->mutex);
        // Checked under the same lock as leave(), so a notification is either stored before the
        // last leave() collects the list or posted directly below.
        if (state->count > 0) {
            state->notifications.emplace_back(queue, std::move(fn));
            return;
        }
    }
    queue.async(std::move(fn));
}

bool Group::wait(std::optional<Seconds> timeout, Origin origin)
{
    auto s = state;
    // The predicate changes nothing, so several waiters can pass on the same zero.
    return Executor::current().wait(
        s->mutex, s->cv, [&s] { return s->count == 0; }, timeout, WaitInfo{"group", origin});
}

// Condition

struct Condition::State {
    std::mutex mutex;
    std::condition_variable cv;
};

Condition::Condition() : state(std::make_shared<State>()) {}

Condition::~Condition() = default;

bool Condition::wait(const std::function<bool()>& predicate, std::optional<Seconds> timeout, Origin origin)
{
    auto s = state;
    return Executor::current().wait(s->mutex, s->cv, predicate, timeout, WaitInfo{"condition", origin});
}

void Condition::broadcast()
{
    auto s = state;
    Executor::current().notify(s->cv);
}

void Condition::update(const Closure& fn)
{
    auto s = state;
    {
        std::lock_guard lock(s->mutex);
        // fn runs with the non-recursive mutex held, so it must not call update() or wait() on
        // this same condition.
        fn();
    }
    Executor::current().notify(s->cv);
}

} // namespace velmor::dispatch
