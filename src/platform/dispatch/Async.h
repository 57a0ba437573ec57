#pragma once
// An asynchronous function: a coroutine returning Async<T> runs inside a task (Task.h) and is
// awaited with `co_await`. It starts when awaited and hands control straight back to its awaiter
// when it ends, so a chain of awaits costs no queue turns; the task suspends only where a function
// down the chain waits for something (a continuation, a sleep, another task).
//
// Parameters are better taken by value: the coroutine may outlive the caller's temporaries only
// when it is not awaited at once, but by-value parameters never dangle.
//
// Compiler fault (g++ 12): a temporary closure or aggregate with a non-trivial destructor (a lambda
// capturing a shared_ptr or a vector, a braced struct) that appears in a co_await expression is
// destroyed twice. Name such an argument in a local first (`auto step = [box] {…}; co_await
// onMain(step);`); closures capturing only references, pointers and numbers are safe.

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace velmor::dispatch {

template <class T = void>
class Async;

namespace detail {

struct AsyncPromiseBase {
    std::coroutine_handle<> continuation;
    std::exception_ptr exception;

    std::suspend_always initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <class Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> h) noexcept
        {
            auto next = h.promise().continuation;
            return next ? next : std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() { exception = std::current_exception(); }
    void rethrowIfFailed()
    {
        if (exception) std::rethrow_exception(exception);
    }
};

template <class T>
struct AsyncPromise : AsyncPromiseBase {
    std::optional<T> value;
    template <class U = T>
    void return_value(U&& v)
    {
        value.emplace(std::forward<U>(v));
    }
    T take()
    {
        rethrowIfFailed();
        return std::move(*value);
    }
};

template <>
struct AsyncPromise<void> : AsyncPromiseBase {
    void return_void() {}
    void take() { rethrowIfFailed(); }
};

} // namespace detail

template <class T>
class [[nodiscard]] Async {
public:
    using ValueType = T;

    struct promise_type : detail::AsyncPromise<T> {
        Async get_return_object() { return Async(std::coroutine_handle<promise_type>::from_promise(*this)); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Async(Async&& other) noexcept : handle(std::exchange(other.handle, {})) {}
    Async& operator=(Async&& other) noexcept
    {
        if (this != &other) {
            if (handle) handle.destroy();
            handle = std::exchange(other.handle, {});
        }
        return *this;
    }
    Async(const Async&) = delete;
    Async& operator=(const Async&) = delete;
    ~Async()
    {
        if (handle) handle.destroy();
    }

    auto operator co_await() && noexcept
    {
        struct Awaiter {
            Handle handle;
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept
            {
                handle.promise().continuation = awaiting;
                return handle;
            }
            T await_resume() { return handle.promise().take(); }
        };
        return Awaiter{handle};
    }

private:
    explicit Async(Handle h) : handle(h) {}
    Handle handle;
};

// The value type of the Async that F returns when called with Args.
template <class F, class... Args>
using AsyncResultOf = typename std::invoke_result_t<F&, Args...>::ValueType;

} // namespace velmor::dispatch
