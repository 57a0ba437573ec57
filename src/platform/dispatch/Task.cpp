/*
 * Lets running code read its task's cancel flag and priority, sleep, and move to another queue,
 * finding the task through TaskContext::current(). A sleep parks its continuation in a shared
 * SleepState, where either the timer or a cancel resumes it. A queue switch suspends the coroutine
 * and schedules its handle again under the new executor.
 */
#include "platform/dispatch/Task.h"

#include "platform/dispatch/Executor.h"

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace velmor::dispatch {

bool isTaskCancelled()
{
    TaskContext* task = TaskContext::current();
    return task && task->isCancelled();
}

TaskPriority currentTaskPriority()
{
    TaskContext* task = TaskContext::current();
    return task ? task->priority() : TaskPriority::medium;
}

namespace {

// A sleeping task's timer and continuation, shared with its cancellation handler: the timer and a
// cancel race for the one resume, and the loser does nothing.
struct SleepState {
    std::mutex mutex;
    // Records a cancel that arrives before the continuation is stored, so the sleep ends instead
    // of waiting out its timer.
    bool cancelled = false;
    std::optional<Continuation<bool>> continuation;
    WorkItemPtr timer;

    void cancel()
    {
        std::optional<Continuation<bool>> c;
        WorkItemPtr t;
        {
            std::lock_guard lock(mutex);
            cancelled = true;
            c = std::exchange(continuation, std::nullopt);
            t = std::exchange(timer, nullptr);
        }
        // Runs after the lock is released, on values moved out under it; a second cancel finds
        // them empty.
        if (c && c->tryResume(false) && t) t->cancel();
    }
};

} // namespace

Async<bool> taskSleep(Seconds d, Origin origin)
{
    TaskContext* task = TaskContext::current();
    VELMOR_CHECK(task && "taskSleep runs inside a task", co_return false);
    if (task->isCancelled()) co_return false;

    auto state = std::make_shared<SleepState>();
    const uint64_t handler = task->addCancellationHandler([state] { state->cancel(); });
    const Queue queue = task->executor();
    const bool slept = co_await withContinuation<bool>([&](Continuation<bool> c) {
        // Held until both fields are set, so a concurrent cancel sees continuation and timer
        // together or neither.
        std::lock_guard lock(state->mutex);
        if (state->cancelled) {
            c.resume(false);
            return;
        }
        state->continuation = c;
        state->timer = queue.asyncAfter(d, [c] { c.tryResume(true); }, origin);
    });
    task->removeCancellationHandler(handler);
    co_return slept;
}

namespace {

struct SwitchAwaiter {
    Queue queue;
    // Suspends even when the task is already on the target queue.
    bool await_ready() noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        TaskContext* task = TaskContext::current();
        VELMOR_CHECK(task && "switchTo runs inside a task", {
            queue.async([h] { h.resume(); });
            return;
        });
        // Set before scheduling, so the handle is queued with the new executor in place.
        task->setExecutor(queue);
        task->schedule(h);
    }
    void await_resume() noexcept {}
};

} // namespace

Async<void> switchTo(Queue queue)
{
    SwitchAwaiter hop{std::move(queue)}; // named: see the note on aggregates in co_await expressions
    co_await hop;
}

} // namespace velmor::dispatch
