/*
 * Drives coroutine tasks on dispatch queues under a virtual clock and checks when they start,
 * where they go on after a wait, how a cancel reaches them and what becomes of them when their
 * environment ends. The fixture's environment supplies the executor and the clock. Posted work
 * waits until a test calls runUntilIdle(), which leaves the clock alone, or fastForwardBy(), which
 * moves it. Task bodies write into the test's locals through reference captures, and the checks
 * read those between steps.
 */
#include "platform/dispatch/Task.h"
#include "platform/dispatch/TaskGroup.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace dispatch = velmor::dispatch;
using dispatch::Async;
using dispatch::Task;
using dispatch::TaskGroup;
using dispatch::TaskPriority;

namespace {

class DispatchTaskTest : public ::testing::Test {
protected:
    dispatch::VirtualTimeEnvironment env;
    QStringList trace;

    // Uptime is in seconds, so it is scaled to milliseconds and printed without decimals: "full"
    // noted at 0.3 becomes "full@300". One list comparison then covers both order and time.
    void note(const QString& what)
    {
        trace << QStringLiteral("%1@%2").arg(what).arg(dispatch::uptime() * 1000, 0, 'f', 0);
    }
};

TEST_F(DispatchTaskTest, StartsOnALaterTurnAndGivesItsResult)
{
    bool ran = false;
    auto task = Task<int>::start(dispatch::main(), std::nullopt, [&]() -> Async<int> {
        ran = true;
        co_return 7;
    });
    EXPECT_FALSE(ran);
    EXPECT_FALSE(task.isFinished());
    env.runUntilIdle();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(task.isFinished());
    EXPECT_EQ(task.result(), 7);
}

TEST_F(DispatchTaskTest, SleepRunsOnVirtualTimeAndACancelEndsItAtOnce)
{
    std::optional<bool> full;
    std::optional<bool> cut;
    auto sleeper = Task<>::start(dispatch::main(), std::nullopt, [&]() -> Async<void> {
        full = co_await dispatch::taskSleep(0.3);
        note("full");
    });
    auto cancelled = Task<>::start(dispatch::main(), std::nullopt, [&]() -> Async<void> {
        cut = co_await dispatch::taskSleep(5.0);
        note("cut");
        EXPECT_TRUE(dispatch::isTaskCancelled());
    });
    // The two steps add up to 0.3, so the first stops just short of the sleeper's deadline and the
    // second lands on it.
    env.fastForwardBy(0.299);
    EXPECT_FALSE(full.has_value());
    env.fastForwardBy(0.001);
    EXPECT_EQ(full, true);
    // At this point the second task still has 4.7 s to sleep. The cancel makes taskSleep() return
    // false, and the trace shows "cut" at 300, not 5000.
    cancelled.cancel();
    env.runUntilIdle();
    EXPECT_EQ(cut, false);
    EXPECT_EQ(trace, (QStringList{"full@300", "cut@300"}));
    // The cancelled sleep's timer was dropped with it.
    EXPECT_EQ(env.pendingTaskCount(), 0u);
}

TEST_F(DispatchTaskTest, SleepOfATaskCancelledBeforeItStartsReturnsAtOnce)
{
    std::optional<bool> slept;
    auto task = Task<>::start(dispatch::main(), std::nullopt, [&]() -> Async<void> {
        slept = co_await dispatch::taskSleep(1.0);
    });
    // The cancel lands before the body's first turn. The body still runs, since slept gets a
    // value, but its sleep gives false without moving the clock.
    task.cancel();
    env.runUntilIdle();
    EXPECT_EQ(slept, false);
    EXPECT_DOUBLE_EQ(dispatch::uptime(), 0.0);
}

TEST_F(DispatchTaskTest, CancellationHandlerRunsOnceAtTheCancelOrAtOnceWhenAlreadyCancelled)
{
    // The two handlers add different amounts, so the total tells them apart: 1 after the first, 11
    // after both. A handler run twice would show as 2 or 21.
    int handled = 0;
    std::optional<dispatch::Continuation<void>> pending;
    auto task = Task<>::start(dispatch::main(), TaskPriority::high, [&]() -> Async<void> {
        EXPECT_EQ(dispatch::currentTaskPriority(), TaskPriority::high);
        co_await dispatch::withTaskCancellationHandler(
            [&]() -> Async<void> {
                // Handing the continuation out to the test keeps the operation suspended until the
                // test itself resumes it, so the cancels surely arrive while the handler is
                // installed.
                co_await dispatch::withContinuation<void>([&](dispatch::Continuation<void> c) { pending = c; });
            }(),
            [&] { ++handled; });
        // Already cancelled: the handler runs before the operation.
        co_await dispatch::withTaskCancellationHandler([]() -> Async<void> { co_return; }(), [&] { handled += 10; });
    });
    env.runUntilIdle();
    ASSERT_TRUE(pending.has_value());
    task.cancel();
    task.cancel();
    // Checked without running the environment in between: the handler has run inside cancel()
    // itself, and the second cancel() added nothing.
    EXPECT_EQ(handled, 1);
    pending->resume();
    EXPECT_FALSE(pending->tryResume()) << "a continuation resumes once";
    env.runUntilIdle();
    EXPECT_EQ(handled, 11);
    EXPECT_TRUE(task.isFinished());
}

TEST_F(DispatchTaskTest, ContinuationResumedFromAnotherQueueGoesOnOnTheTaskQueue)
{
    bool onMainAfter = false;
    auto task = Task<int>::start(dispatch::main(), std::nullopt, [&]() -> Async<int> {
        const int v = co_await dispatch::withContinuation<int>([](dispatch::Continuation<int> c) {
            // The resume comes from a pool job, yet the task was started on main and must go on
            // there. The continuation is captured by value because this job runs after the
            // callback has returned.
            dispatch::global().asyncAfter(0.05, [c] { c.resume(42); });
        });
        onMainAfter = dispatch::isMainThread();
        co_return v;
    });
    env.fastForwardBy(0.05);
    EXPECT_EQ(task.result(), 42);
    EXPECT_TRUE(onMainAfter);
}

TEST_F(DispatchTaskTest, OnMainAndRunOnHopAndComeBack)
{
    QStringList where;
    auto task = Task<int>::detached(TaskPriority::medium, [&]() -> Async<int> {
        where << (dispatch::isMainThread() ? "main" : "pool");
        const int a = co_await dispatch::onMain([&] {
            where << (dispatch::isMainThread() ? "main" : "pool");
            return 2;
        });
        where << (dispatch::isMainThread() ? "main" : "pool");
        // The consumed 0.01 s is virtual time, so the task can't finish until the clock moves that
        // far; hence fastForwardBy(0.01) below rather than runUntilIdle().
        const int b = co_await dispatch::runOn(dispatch::queue("test.serial"), [] {
            dispatch::consume(0.01);
            return 3;
        });
        co_return a * b;
    });
    env.fastForwardBy(0.01);
    EXPECT_EQ(task.result(), 6);
    EXPECT_EQ(where, (QStringList{"pool", "main", "pool"}));
}

TEST_F(DispatchTaskTest, GroupGivesResultsInFinishingOrderAndCancelReachesChildren)
{
    std::vector<int> order;
    std::vector<int> cancelledChildren;
    auto task = Task<>::start(dispatch::main(), std::nullopt, [&]() -> Async<void> {
        TaskGroup<int> group;
        // The sleeps last 0.3, 0.1 and 0.2 s in adding order. At 0.15 only child 1 is done, and
        // the cancel then ends 3 before 2, the reverse of their deadlines.
        for (int i : {3, 1, 2}) {
            // The loop variable is copied, since the child starts on a later turn, when a
            // reference to it would dangle.
            group.addTask([i, &cancelledChildren]() -> Async<int> {
                if (!co_await dispatch::taskSleep(0.1 * i)) cancelledChildren.push_back(i);
                co_return i;
            });
        }
        // next() gives an empty optional once no child is left, which ends the loop. Cancelled
        // children still return their number, so they are counted here too.
        while (auto v = co_await group.next())
            order.push_back(*v);
    });
    env.fastForwardBy(0.15);
    EXPECT_EQ(order, (std::vector<int>{1}));
    task.cancel();
    env.runUntilIdle();
    EXPECT_TRUE(task.isFinished());
    // Children are cancelled in the order they were added; each goes on at once.
    EXPECT_EQ(order, (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(cancelledChildren, (std::vector<int>{3, 2}));
}

TEST_F(DispatchTaskTest, ChildOfACancelledTaskStartsCancelledAndInheritsPriority)
{
    std::vector<std::pair<bool, TaskPriority>> seen;
    auto task = Task<>::start(dispatch::main(), TaskPriority::low, [&]() -> Async<void> {
        TaskGroup<int> group;
        group.addTask([&]() -> Async<int> {
            seen.emplace_back(dispatch::isTaskCancelled(), dispatch::currentTaskPriority());
            co_return 0;
        });
        co_await group.all();
        // Holds the task between its two groups until 1.0, so that the cancel at time 0 falls
        // after the first child has finished and before the second is added.
        co_await dispatch::withContinuation<void>([](dispatch::Continuation<void> c) {
            dispatch::main().asyncAfter(1.0, [c] { c.resume(); });
        });
        TaskGroup<int> late;
        late.addTask([&]() -> Async<int> {
            seen.emplace_back(dispatch::isTaskCancelled(), dispatch::currentTaskPriority());
            co_return 0;
        });
        co_await late.all();
    });
    env.runUntilIdle();
    task.cancel();
    env.fastForwardBy(1.0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(false, TaskPriority::low));
    EXPECT_EQ(seen[1], std::make_pair(true, TaskPriority::low));
}

TEST_F(DispatchTaskTest, SameInputsGiveTheSameInterleaving)
{
    // Each run builds its own environment, so both start from the same clock and empty queues.
    auto run = [] {
        QStringList log;
        dispatch::VirtualTimeEnvironment inner;
        auto task = Task<>::start(dispatch::main(), std::nullopt, [&]() -> Async<void> {
            TaskGroup<int> group;
            for (int i = 0; i < 6; ++i) {
                group.addTask([i, &log]() -> Async<int> {
                    // The costs are 0, 0.01, 0.02, 0, 0.01 and 0.02 s, 0.06 in total, so 1.0 s is
                    // enough even if the children run one after another.
                    dispatch::consume(0.01 * (i % 3));
                    co_return i;
                });
            }
            while (auto v = co_await group.next())
                log << QString::number(*v);
        });
        inner.fastForwardBy(1.0);
        return log;
    };
    const QStringList first = run();
    EXPECT_EQ(first.size(), 6);
    EXPECT_EQ(run(), first);
}

TEST_F(DispatchTaskTest, TasksLeftSuspendedAreAbandonedWhenTheirExecutorEnds)
{
    // The closure takes over the sole strong reference, so the weak pointer shows whether the
    // suspended task's state is still alive.
    auto guard = std::make_shared<int>(1);
    std::weak_ptr<int> weak = guard;
    {
        dispatch::VirtualTimeEnvironment inner;
        Task<>::start(dispatch::main(), std::nullopt, [g = std::move(guard)]() -> Async<void> {
            // The continuation is dropped without a resume, so the task can't finish by itself;
            // its state goes when the inner environment ends.
            co_await dispatch::withContinuation<void>([](dispatch::Continuation<void>) {});
        });
        inner.runUntilIdle();
        EXPECT_FALSE(weak.expired());
    }
    EXPECT_TRUE(weak.expired());
}

} // namespace
