#pragma once
// One-shot continuations: `co_await withContinuation<T>(setup)` suspends the running task and calls
// setup with a Continuation<T>; whoever holds it resumes the task once with a value, from any thread.
// The task then goes on on its own queue, on a later turn — never inside resume(), so the resumer may
// hold a lock (it should still resume after releasing it, as every caller here does). A resume
// during setup itself lets the task go on without suspending at all.
//
// Resuming a second time is a fault: it is reported and ignored. tryResume() is for racing resumers
// (a timer against a cancel) and tells whether it won.

#include "platform/Diagnostics.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/TaskContext.h"

#include <atomic>
#include <coroutine>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace velmor::dispatch {

namespace detail {

struct ContinuationCore {
    enum Phase : int { settingUp, suspended, resumed };
    std::atomic<int> phase{settingUp};
    std::atomic<bool> claimed{false};
    std::coroutine_handle<> handle;
    std::shared_ptr<TaskContext> task;

    bool claim() { return !claimed.exchange(true, std::memory_order_acq_rel); }
    // After the value is stored: wakes the task unless its setup is still running.
    void publish()
    {
        if (phase.exchange(resumed, std::memory_order_acq_rel) != suspended) return;
        if (task) {
            task->schedule(handle);
        } else {
            // Awaited outside any task (a fault reported at the await): go on on main.
            main().async([h = handle] { h.resume(); });
        }
    }
    // After setup: true = suspend now, false = it was resumed already, go on.
    bool suspendAfterSetup()
    {
        int expected = settingUp;
        return phase.compare_exchange_strong(expected, suspended, std::memory_order_acq_rel);
    }
};

template <class T>
using ContinuationSlot = std::optional<std::conditional_t<std::is_void_v<T>, bool, T>>;

template <class T>
struct ContinuationState : ContinuationCore {
    ContinuationSlot<T> value;
};

} // namespace detail

template <class T = void>
class Continuation {
public:
    explicit Continuation(std::shared_ptr<detail::ContinuationState<T>> state) : state(std::move(state)) {}

    template <class U = T, class = std::enable_if_t<!std::is_void_v<U>>>
    bool tryResume(U value) const
    {
        if (!state->claim()) return false;
        state->value.emplace(std::move(value));
        state->publish();
        return true;
    }
    template <class U = T, class = std::enable_if_t<std::is_void_v<U>>>
    bool tryResume() const
    {
        if (!state->claim()) return false;
        state->value.emplace(true);
        state->publish();
        return true;
    }

    template <class U = T, class = std::enable_if_t<!std::is_void_v<U>>>
    void resume(U value) const
    {
        VELMOR_CHECK(tryResume(std::move(value)) && "a continuation resumes its task once", );
    }
    template <class U = T, class = std::enable_if_t<std::is_void_v<U>>>
    void resume() const
    {
        VELMOR_CHECK(tryResume() && "a continuation resumes its task once", );
    }

    bool isResumed() const { return state->claimed.load(std::memory_order_acquire); }

private:
    std::shared_ptr<detail::ContinuationState<T>> state;
};

namespace detail {

template <class T, class Setup>
struct ContinuationAwaiter {
    Setup setup;
    std::shared_ptr<ContinuationState<T>> state;

    bool await_ready() noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> h)
    {
        state = std::make_shared<ContinuationState<T>>();
        state->handle = h;
        state->task = TaskContext::currentShared();
        VELMOR_CHECK(state->task && "continuations are awaited inside a task", );
        // Local: once suspended, the frame (and this awaiter) may already run on another thread.
        auto local = state;
        setup(Continuation<T>(local));
        return local->suspendAfterSetup();
    }
    T await_resume()
    {
        if constexpr (!std::is_void_v<T>) return std::move(*state->value);
    }
};

} // namespace detail

// Suspends the running task; setup(Continuation<T>) runs at once on this thread.
template <class T = void, class Setup>
auto withContinuation(Setup setup)
{
    return detail::ContinuationAwaiter<T, Setup>{std::move(setup), nullptr};
}

} // namespace velmor::dispatch
