#pragma once
// Tasks: units of asynchronous work written as straight-line code with `co_await`.
//
//   auto task = dispatch::Task<int>::start(dispatch::main(), std::nullopt, [=]() -> dispatch::Async<int> {
//       if (!co_await dispatch::taskSleep(0.3)) co_return 0;     // cut short by a cancel
//       co_return co_await dispatch::onMain([&] { return state.count; });
//   });
//   task.cancel();
//
// A task runs its steps on one queue: the main queue (its code may touch main-thread state between
// awaits) or a global queue (the pool). It starts on a later turn, never inline. Cancelling is
// cooperative: it sets a flag the task's code reads (isTaskCancelled), runs the cancellation handlers
// installed at that moment, ends a taskSleep early and cancels the task's group children. In virtual
// time every step is ordinary queued work, so the same inputs give the same interleaving.
//
// The callable handed to start (and to TaskGroup::addTask, onMain, runOn) is kept alive with the task,
// so a lambda's captures stay valid across awaits.

#include "platform/dispatch/Async.h"
#include "platform/dispatch/Continuation.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/TaskContext.h"
#include "platform/dispatch/TaskPriority.h"

#include <coroutine>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace velmor::dispatch {

// The running task's state; outside a task: not cancelled, medium.
bool isTaskCancelled();
TaskPriority currentTaskPriority();

// A task of any result type, for code that only cancels or watches it.
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<TaskContext> context) : context(std::move(context)) {}

    explicit operator bool() const { return context != nullptr; }
    void cancel() const
    {
        if (context) context->cancel();
    }
    bool isCancelled() const { return context && context->isCancelled(); }
    bool isFinished() const { return context && context->isFinished(); }
    TaskPriority priority() const { return context ? context->priority() : TaskPriority::medium; }
    bool operator==(const TaskHandle& other) const { return context == other.context; }

protected:
    std::shared_ptr<TaskContext> context;
};

namespace detail {

template <class T>
class TaskState final : public TaskContext {
public:
    using TaskContext::TaskContext;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result; // written once, before finishing
};

struct TaskRoot {
    struct promise_type {
        TaskRoot get_return_object() { return TaskRoot{std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            void await_suspend(std::coroutine_handle<promise_type> h) noexcept
            {
                TaskContext* task = h.promise().task;
                task->rootEnded();
                h.destroy();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        // Left at its final point; the task destroys the frame. Workers unwinding at the end of
        // virtual time pass through here.
        void unhandled_exception() { throw; }
        TaskContext* task = nullptr;
    };
    std::coroutine_handle<promise_type> handle;
};

template <class T, class F>
TaskRoot runTask(TaskState<T>* state, F fn)
{
    if constexpr (std::is_void_v<T>) {
        co_await fn();
        state->result.emplace(true);
    } else {
        state->result.emplace(co_await fn());
    }
    state->markFinished();
}

template <class T, class F>
std::shared_ptr<TaskState<T>> startTask(Queue queue, TaskPriority priority, F fn, Origin origin,
                                        TaskContext* parent)
{
    auto state = std::make_shared<TaskState<T>>(priority, std::move(queue), origin);
    TaskRoot root = runTask<T>(state.get(), std::move(fn));
    root.handle.promise().task = state.get();
    state->adoptRoot(root.handle);
    if (parent) parent->adoptChild(state);
    state->schedule(root.handle);
    return state;
}

} // namespace detail

template <class T = void>
class Task : public TaskHandle {
public:
    Task() = default;

    // Starts fn() (which returns Async<T>) on the queue: the main queue or a global queue. Without a
    // priority the task takes the running task's (medium outside tasks).
    template <class F>
    static Task start(Queue queue, std::optional<TaskPriority> priority, F fn, Origin origin = Origin::current())
    {
        const TaskPriority p = priority.value_or(currentTaskPriority());
        return Task(detail::startTask<T>(std::move(queue), p, std::move(fn), origin, nullptr));
    }
    // On the global queue of its priority.
    template <class F>
    static Task detached(std::optional<TaskPriority> priority, F fn, Origin origin = Origin::current())
    {
        const TaskPriority p = priority.value_or(currentTaskPriority());
        return Task(detail::startTask<T>(global(qosFor(p)), p, std::move(fn), origin, nullptr));
    }

    // The result once the task finished (for void: true).
    auto result() const
    {
        using Slot = std::optional<std::conditional_t<std::is_void_v<T>, bool, T>>;
        if (!state() || !state()->isFinished()) return Slot{};
        return state()->result;
    }

    // Awaits the task's end (from inside another task) and gives its result.
    Async<T> value() const
    {
        auto s = std::static_pointer_cast<detail::TaskState<T>>(context);
        auto wait = [s](Continuation<void> c) {
            if (!s->whenFinished([c] { c.resume(); })) c.resume();
        };
        co_await withContinuation<void>(wait);
        if constexpr (!std::is_void_v<T>) co_return *s->result;
    }

private:
    explicit Task(std::shared_ptr<detail::TaskState<T>> s) : TaskHandle(std::move(s)) {}
    detail::TaskState<T>* state() const { return static_cast<detail::TaskState<T>*>(context.get()); }

    template <class>
    friend class TaskGroup;
};

// Runs operation with onCancel installed as the task's cancellation handler; when the task is
// cancelled already, onCancel runs at once, before the operation. The handler is removed when the
// operation ends. onCancel may run on another thread while the operation goes on.
template <class T>
Async<T> withTaskCancellationHandler(Async<T> operation, Closure onCancel)
{
    TaskContext* task = TaskContext::current();
    VELMOR_CHECK(task && "cancellation handlers belong to a task", {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(operation);
            co_return;
        } else {
            co_return co_await std::move(operation);
        }
    });
    const uint64_t id = task->addCancellationHandler(std::move(onCancel));
    if constexpr (std::is_void_v<T>) {
        co_await std::move(operation);
        task->removeCancellationHandler(id);
    } else {
        T value = co_await std::move(operation);
        task->removeCancellationHandler(id);
        co_return value;
    }
}

// Suspends the task for d seconds of its queue's clock; a cancel (before or during) ends it at once.
// True when the whole time passed.
Async<bool> taskSleep(Seconds d, Origin origin = Origin::current());

// Moves the running task to another queue: the rest of the task runs there, from a later turn on.
Async<void> switchTo(Queue queue);

namespace detail {

template <class R>
struct UnwrapAsync {
    using Type = R;
    static constexpr bool isAsync = false;
};
template <class T>
struct UnwrapAsync<Async<T>> {
    using Type = T;
    static constexpr bool isAsync = true;
};

} // namespace detail

// Runs fn on main — a plain function or one returning Async — and comes back to the task's own queue.
// Already on main, fn runs without a hop.
template <class F>
auto onMain(F fn) -> Async<typename detail::UnwrapAsync<std::invoke_result_t<F&>>::Type>
{
    using Unwrap = detail::UnwrapAsync<std::invoke_result_t<F&>>;
    constexpr bool isAsync = Unwrap::isAsync;
    using R = typename Unwrap::Type;
    TaskContext* task = TaskContext::current();
    const Queue back = task ? task->executor() : main();
    const bool hop = !back.isMain();
    if (hop) co_await switchTo(main());
    if constexpr (std::is_void_v<R>) {
        if constexpr (isAsync) co_await fn();
        else fn();
        if (hop) co_await switchTo(back);
    } else {
        std::optional<R> value;
        if constexpr (isAsync) value.emplace(co_await fn());
        else value.emplace(fn());
        if (hop) co_await switchTo(back);
        co_return std::move(*value);
    }
}

// Runs the blocking function fn on a queue and resumes the task once with its result, without
// holding the task's own queue meanwhile.
template <class F>
auto runOn(Queue queue, F fn) -> Async<std::invoke_result_t<F&>>
{
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
        co_await withContinuation<void>([&](Continuation<void> c) {
            queue.async([c, fn = std::move(fn)]() mutable {
                fn();
                c.resume();
            });
        });
    } else {
        co_return co_await withContinuation<R>([&](Continuation<R> c) {
            queue.async([c, fn = std::move(fn)]() mutable { c.resume(fn()); });
        });
    }
}

} // namespace velmor::dispatch
