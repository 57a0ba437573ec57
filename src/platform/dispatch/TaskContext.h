#pragma once
// The shared state of one task (Task.h): its priority, the queue its steps run on, its cancel flag
// with the cancellation handlers and child tasks, and the coroutine frame it owns. Async functions
// reach the running task through current(), which each step sets on its thread.
//
// A task is a chain of coroutines that suspend only at their awaits. A suspended task is resumed by
// posting a step to its queue (schedule), never inline, so whoever resumes it may hold locks and the
// task's own code never runs inside a foreign call. Steps of one task never overlap.
//
// Lifetime: the executor it was made under keeps an unfinished task alive, as do handles, queued
// steps and continuations. When that executor ends (a test's virtual clock going away, the app
// quitting), every unfinished task is abandoned: its frames are destroyed without running further.

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/TaskPriority.h"

#include <atomic>
#include <coroutine>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace velmor::dispatch {

class Executor;

class TaskContext : public std::enable_shared_from_this<TaskContext> {
public:
    TaskContext(TaskPriority priority, Queue executor, Origin origin);
    virtual ~TaskContext();
    TaskContext(const TaskContext&) = delete;
    TaskContext& operator=(const TaskContext&) = delete;

    // The task whose step runs on the calling thread; null outside tasks.
    static TaskContext* current();
    static std::shared_ptr<TaskContext> currentShared();

    TaskPriority priority() const { return taskPriority; }
    // The queue the next step runs on: where the task was started, or where it hopped to.
    Queue executor() const;
    void setExecutor(const Queue& queue);
    const Origin& origin() const { return startOrigin; }

    bool isCancelled() const { return cancelled.load(std::memory_order_acquire); }
    // Sets the flag, then runs the cancellation handlers on the calling thread and cancels the
    // children. Cancelling again does nothing.
    void cancel();
    // The handler runs once when the task is cancelled; at once, on this thread, when it already is
    // (then 0 is returned). Handlers must capture what they use by value: one may run on another
    // thread while the task goes on.
    uint64_t addCancellationHandler(Closure handler);
    void removeCancellationHandler(uint64_t id);
    // Cancelling this task cancels the child too; a child adopted by a cancelled task starts cancelled.
    void adoptChild(const std::shared_ptr<TaskContext>& child);

    // Resumes the suspended coroutine on the task's queue, on a later turn.
    void schedule(std::coroutine_handle<> handle);

    bool isFinished() const;
    // fn runs on the finishing thread when the task finishes; false (and fn dropped) when it has.
    bool whenFinished(Closure fn);

    // Every task made under the executor that is not finished yet ends without running further.
    static void abandonAll(const Executor* executor);
    // Unfinished tasks made under the executor.
    static std::size_t liveCount(const Executor* executor);

    // Used by the task's root coroutine.
    void adoptRoot(std::coroutine_handle<> root);
    void rootEnded();
    void markFinished();

private:
    class Step;
    // Ends the task without running further: nothing it installed runs any more. Returns its frame
    // for the caller to destroy.
    std::coroutine_handle<> markAbandoned();

    const TaskPriority taskPriority;
    const Origin startOrigin;
    const Executor* const madeUnder;
    const uint64_t serial;

    mutable std::mutex mutex;
    Queue queue;
    std::atomic<bool> cancelled{false};
    bool finished = false;
    bool abandoned = false;
    uint64_t nextHandlerId = 1;
    std::map<uint64_t, Closure> cancellationHandlers;
    std::vector<std::weak_ptr<TaskContext>> children;
    std::vector<Closure> finishCallbacks;
    std::coroutine_handle<> root;
};

} // namespace velmor::dispatch
