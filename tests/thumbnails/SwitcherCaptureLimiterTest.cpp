// The capture limiter: eight slots, waiters served by priority then arrival, cancelled waiters never
// served.

#include "platform/dispatch/Task.h"
#include "thumbnails/SwitcherCaptureLimiter.h"

#include "support/SimEnvironment.h"

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

using dispatch::Async;
using dispatch::Task;
using dispatch::TaskPriority;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The tests drive the shared limiter through small coroutine tasks that ask for a slot and then
// end without giving it back. A slot therefore stays taken until the test itself calls release(),
// which makes every handover explicit. The order of names in served is the order in which slots
// were granted.
class CaptureLimiterTest : public SimTest {
protected:
    SwitcherCaptureLimiter& limiter = SwitcherCaptureLimiter::shared();
    std::vector<QString> served;

    // A capture that asks for a slot at its task's priority and notes when it got one.
    Task<bool> capture(const QString& name, TaskPriority priority)
    {
        return Task<bool>::start(dispatch::main(), priority, [this, name]() -> Async<bool> {
            // Suspends while no slot is free. False means the task was cancelled, and such a
            // capture never enters served.
            const bool granted = co_await limiter.acquire(dispatch::currentTaskPriority());
            if (granted) served.push_back(name);
            co_return granted;
        });
    }
    // Takes all the slots and leaves served empty, so that it lists only the captures a test adds
    // later. The settle is needed because the tasks acquire only once they get a turn.
    void fillSlots()
    {
        for (int i = 0; i < SwitcherCaptureLimiter::kSlots; ++i)
            capture(QStringLiteral("s%1").arg(i), TaskPriority::medium);
        env.settle();
        served.clear();
    }
};

TEST_F(CaptureLimiterTest, NinthCaptureWaitsForARelease)
{
    fillSlots();
    EXPECT_EQ(limiter.snapshot().available, 0);
    auto ninth = capture(QStringLiteral("ninth"), TaskPriority::medium);
    env.settle();
    EXPECT_FALSE(ninth.isFinished());
    EXPECT_THAT(limiter.snapshot().waiters, ElementsAre(TaskPriority::medium));

    limiter.release();
    env.settle();
    EXPECT_EQ(ninth.result(), true);
    // The slot passed straight on: none came free.
    EXPECT_EQ(limiter.snapshot().available, 0);
    // The handover does not count as a ninth slot held.
    EXPECT_EQ(limiter.snapshot().mostHeld, 8);
}

TEST_F(CaptureLimiterTest, FreedSlotsGoToTheHighestPriorityThenTheLongestWaiting)
{
    fillSlots();
    capture(QStringLiteral("medium"), TaskPriority::medium);
    // Settling after each start fixes the arrival order, which decides between the two high
    // waiters.
    env.settle();
    capture(QStringLiteral("high1"), TaskPriority::high);
    env.settle();
    capture(QStringLiteral("high2"), TaskPriority::high);
    env.settle();
    // The snapshot lists waiters by arrival, not in the order they will be served.
    EXPECT_THAT(limiter.snapshot().waiters, ElementsAre(TaskPriority::medium, TaskPriority::high, TaskPriority::high));
    for (int i = 0; i < 3; ++i) {
        limiter.release();
        env.settle();
    }
    EXPECT_EQ(served, (std::vector<QString>{"high1", "high2", "medium"}));
    EXPECT_THAT(limiter.snapshot().waiters, IsEmpty());
}

TEST_F(CaptureLimiterTest, CancelledWaiterGetsFalseAtOnceAndNeverTheSlot)
{
    fillSlots();
    auto waiting = capture(QStringLiteral("cancelled"), TaskPriority::high);
    env.settle();
    // No slot is released here: the cancellation alone ends the wait.
    waiting.cancel();
    env.settle();
    EXPECT_EQ(waiting.result(), false);
    EXPECT_THAT(limiter.snapshot().waiters, IsEmpty());
    limiter.release();
    env.settle();
    EXPECT_TRUE(served.empty());
    // With no waiter left to take it, the released slot becomes free.
    EXPECT_EQ(limiter.snapshot().available, 1);
}

TEST_F(CaptureLimiterTest, TaskCancelledBeforeAcquiringGetsFalseEvenWithFreeSlots)
{
    auto early = capture(QStringLiteral("early"), TaskPriority::medium);
    // Cancelled before its first turn, the task still runs and asks for a slot, but is refused and
    // uses none up.
    early.cancel();
    env.settle();
    EXPECT_EQ(early.result(), false);
    EXPECT_EQ(limiter.snapshot().available, SwitcherCaptureLimiter::kSlots);
}

} // namespace
} // namespace velmor::test
