#pragma once
// A group of child tasks started by one task and awaited by it: addTask starts a child on the global
// queue of its priority (the running task's unless given), next() gives the result of whichever
// child finishes first, all() the rest in the order they finish. Cancelling the parent task cancels
// every child; a child added to a cancelled parent starts cancelled (its code sees it and ends).
//
// The group belongs to the task that made it and is used only from that task's code. Await every
// child before dropping the group; a group dropped early cancels the children still running.

#include "platform/dispatch/Continuation.h"
#include "platform/dispatch/Task.h"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace velmor::dispatch {

template <class T>
class TaskGroup {
    static_assert(!std::is_void_v<T>, "a group's children give a value");

public:
    TaskGroup() : state(std::make_shared<State>()) {}
    ~TaskGroup()
    {
        for (const TaskHandle& child : children)
            child.cancel();
    }
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    template <class F>
    void addTask(std::optional<TaskPriority> priority, F fn, Origin origin = Origin::current())
    {
        const TaskPriority p = priority.value_or(currentTaskPriority());
        auto child = detail::startTask<T>(global(qosFor(p)), p, std::move(fn), origin, TaskContext::current());
        {
            std::lock_guard lock(state->mutex);
            ++state->unfinished;
        }
        children.emplace_back(child);
        std::weak_ptr<detail::TaskState<T>> weakChild = child;
        auto finished = [s = state, weakChild] {
            auto c = weakChild.lock();
            if (c && c->result) s->finish(std::move(*c->result));
        };
        if (!child->whenFinished(finished)) finished();
    }
    template <class F>
    void addTask(F fn, Origin origin = Origin::current())
    {
        addTask(std::nullopt, std::move(fn), origin);
    }

    // Children added and not yet taken by next().
    bool isEmpty() const
    {
        std::lock_guard lock(state->mutex);
        return state->unfinished == 0 && state->done.empty();
    }
    // Children still running.
    int unfinishedCount() const
    {
        std::lock_guard lock(state->mutex);
        return state->unfinished;
    }

    // The next child's result in finishing order; none once every child was taken.
    Async<std::optional<T>> next()
    {
        std::shared_ptr<State> s = state;
        // Named: see the note on closures in co_await expressions in Async.h.
        auto wait = [s](Continuation<void> c) {
            if (!s->waitUnlessReady(c)) c.resume();
        };
        co_await withContinuation<void>(wait); // goes on at once when a result waits already
        co_return s->takeIfAny();
    }

    // Every remaining child's result, in finishing order.
    Async<std::vector<T>> all()
    {
        std::vector<T> results;
        for (;;) {
            std::optional<T> value = co_await next();
            if (!value) break;
            results.push_back(std::move(*value));
        }
        co_return results;
    }

    void cancelAll() const
    {
        for (const TaskHandle& child : children)
            child.cancel();
    }

private:
    struct State {
        std::mutex mutex;
        int unfinished = 0;
        std::deque<T> done;
        std::optional<Continuation<void>> waiter;

        // A result is waiting, or no child is left to give one.
        bool isReady()
        {
            std::lock_guard lock(mutex);
            return !done.empty() || unfinished == 0;
        }
        // Keeps the continuation for the next finish; false (nothing kept) when already ready.
        bool waitUnlessReady(const Continuation<void>& c)
        {
            std::lock_guard lock(mutex);
            if (!done.empty() || unfinished == 0) return false;
            waiter = c;
            return true;
        }
        std::optional<T> takeIfAny()
        {
            std::lock_guard lock(mutex);
            if (done.empty()) return std::nullopt;
            std::optional<T> value(std::move(done.front()));
            done.pop_front();
            return value;
        }
        void finish(T value)
        {
            std::optional<Continuation<void>> w;
            {
                std::lock_guard lock(mutex);
                --unfinished;
                done.push_back(std::move(value));
                w = std::exchange(waiter, std::nullopt);
            }
            if (w) w->resume();
        }
    };

    std::shared_ptr<State> state;
    std::vector<TaskHandle> children;
};

} // namespace velmor::dispatch
