/*
 * Pins down how queues, timers, display links, groups, semaphores, conditions and syncs behave
 * when a virtual clock drives them. The test body counts as main: work it posts waits until the
 * body calls the environment or blocks in a wait or sync, and such a wait moves the clock as far
 * as it needs. runUntilIdle() runs what is due now, fastForwardBy() also steps through later
 * deadlines, and advanceClock() moves the clock without running anything. Jobs spend virtual time
 * through consume() and sleep().
 */
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Readable failures for QString and QStringList comparisons.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace dispatch = velmor::dispatch;
using dispatch::Seconds;
using dispatch::VirtualTimeEnvironment;
using namespace std::chrono_literals;

namespace {

// Every test runs in virtual time; the environment is declared first so it ends last.
class DispatchVirtualTimeTest : public ::testing::Test {
protected:
    VirtualTimeEnvironment env;
    QStringList trace;

    // Appends "<what>@<uptime in ms>" so traces show both order and time.
    void note(const QString& what) { trace << QStringLiteral("%1@%2").arg(what).arg(dispatch::uptime() * 1000, 0, 'f', 0); }
};

TEST_F(DispatchVirtualTimeTest, DelayedTasksRunInDueOrderAndFifoAmongEqualTimes)
{
    auto main = dispatch::main();
    main.asyncAfter(0.3, [&] { note("c"); });
    main.asyncAfter(0.1, [&] { note("a"); });
    main.asyncAfter(0.3, [&] { note("d"); });
    main.async([&] { note("now1"); });
    main.asyncAfter(0.1, [&] { note("b"); });
    // A negative delay counts as due now, not as earlier than now: this runs behind "now1", which
    // was posted before it.
    main.asyncAfter(-1, [&] { note("now2"); });
    env.fastForwardBy(1.0);
    EXPECT_EQ(trace, (QStringList{"now1@0", "now2@0", "a@100", "b@100", "c@300", "d@300"}));
    EXPECT_DOUBLE_EQ(dispatch::uptime(), 1.0);
}

TEST_F(DispatchVirtualTimeTest, DeadlineRunsAtItsTimeNotJustBefore)
{
    struct Case {
        const char* name;
        Seconds delay;
        Seconds before;
    };
    // The third delay has no exact binary form, so the two steps that add up to it also test that
    // rounding doesn't make the deadline slip past the clock.
    const Case cases[] = {{"280 ms", 0.28, 0.279}, {"30 s", 30.0, 29.999}, {"a third", 1.0 / 3, 0.333}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ran = false;
        // The clock isn't reset between cases: the second starts at about 0.28, so elapsed time is
        // measured from here.
        const Seconds start = dispatch::uptime();
        dispatch::main().asyncAfter(c.delay, [&] { ran = true; });
        env.fastForwardBy(c.before);
        EXPECT_FALSE(ran);
        env.fastForwardBy(c.delay - c.before);
        EXPECT_TRUE(ran);
        EXPECT_NEAR(dispatch::uptime() - start, c.delay, 1e-9);
    }
}

TEST_F(DispatchVirtualTimeTest, ChronoStepsLandExactlyOnTheDeadline)
{
    bool ran = false;
    dispatch::main().asyncAfter(0.28, [&] { ran = true; });
    // Whole milliseconds given as chrono values must meet a deadline given as a double: 279 + 1
    // reaches 0.28 exactly enough to fire.
    env.fastForwardBy(279ms);
    EXPECT_FALSE(ran);
    env.fastForwardBy(1ms);
    EXPECT_TRUE(ran);
}

TEST_F(DispatchVirtualTimeTest, AsyncNeverRunsInlineAndRunUntilIdleKeepsTheClock)
{
    auto q = dispatch::queue("com.velmor.test");
    bool fromMain = false;
    bool fromQueue = false;
    dispatch::main().async([&] { fromMain = true; });
    q.async([&] {
        bool innerRan = false;
        // Posted from a job of the same serial queue, so it can't start until that job returns. It
        // captures the test's own local, which outlives both jobs.
        q.async([&fromQueue] { fromQueue = true; });
        EXPECT_FALSE(fromQueue) << "async from the queue itself ran inline";
        (void)innerRan;
    });
    EXPECT_FALSE(fromMain);
    env.runUntilIdle();
    EXPECT_TRUE(fromMain);
    EXPECT_TRUE(fromQueue);
    EXPECT_EQ(dispatch::uptime(), 0);
}

TEST_F(DispatchVirtualTimeTest, AdvanceClockRunsNothingAndPendingWorkIsReported)
{
    auto q = dispatch::queue("com.velmor.test");
    bool ran = false;
    q.asyncAfter(2.0, [&] { ran = true; });
    dispatch::main().asyncAfter(0.5, [] {});
    // Had it counted, this item would be the nearest at 0.1. Cancelled, it leaves two pending
    // tasks, and the next is due in 0.5.
    auto cancelled = dispatch::main().asyncAfter(0.1, [] {});
    cancelled->cancel();

    EXPECT_EQ(env.pendingTaskCount(), 2u);
    ASSERT_TRUE(env.nextTaskDelay().has_value());
    EXPECT_DOUBLE_EQ(*env.nextTaskDelay(), 0.5);

    // Jumps past both deadlines, 0.5 and 2.0, without running either. The delay then reads 0.0,
    // not a negative number, and runUntilIdle() picks the work up at 3.0.
    env.advanceClock(3.0);
    EXPECT_FALSE(ran);
    EXPECT_EQ(*env.nextTaskDelay(), 0.0) << "overdue work is due now";
    env.runUntilIdle();
    EXPECT_TRUE(ran);
    EXPECT_EQ(env.pendingTaskCount(), 0u);
    EXPECT_FALSE(env.nextTaskDelay().has_value());
    EXPECT_DOUBLE_EQ(dispatch::uptime(), 3.0);
}

TEST_F(DispatchVirtualTimeTest, ClocksReadVirtualTime)
{
    // The arguments set the starting uptime and the starting now(). The newest environment is the
    // current one while it lives, so the free clock functions read it and not the fixture's.
    VirtualTimeEnvironment nested(100.0, 5000.0);
    EXPECT_EQ(VirtualTimeEnvironment::current(), &nested);
    EXPECT_DOUBLE_EQ(dispatch::uptime(), 100.0);
    EXPECT_DOUBLE_EQ(dispatch::now(), 5000.0);
    nested.fastForwardBy(2.5);
    EXPECT_DOUBLE_EQ(dispatch::uptime(), 102.5);
    EXPECT_DOUBLE_EQ(dispatch::now(), 5002.5);
    // nowUnix() differs from now() by a fixed offset, so both advance together with the 2.5 s
    // step.
    EXPECT_DOUBLE_EQ(dispatch::nowUnix(), 5002.5 + 978307200.0);
}

TEST_F(DispatchVirtualTimeTest, SerialQueueRunsInOrderOneAtATimeAndKnowsItself)
{
    auto q = dispatch::queue("com.vorn.skyLight.cgs", dispatch::QoS::userInitiated);
    EXPECT_EQ(q.label(), "com.vorn.skyLight.cgs");
    EXPECT_EQ(q.qos(), dispatch::QoS::userInitiated);
    EXPECT_FALSE(q.isMain());
    EXPECT_TRUE(dispatch::main().isMain());
    EXPECT_TRUE(dispatch::main().isCurrent());
    EXPECT_TRUE(dispatch::isMainThread());
    EXPECT_EQ(dispatch::currentQueueLabel(), "main");

    for (int i = 0; i < 3; ++i) {
        q.async([&, i] {
            EXPECT_TRUE(q.isCurrent());
            EXPECT_FALSE(dispatch::main().isCurrent());
            EXPECT_FALSE(dispatch::isMainThread());
            note(QStringLiteral("%1:%2").arg(dispatch::currentQueueLabel()).arg(i));
            // The cost keeps the serial queue busy, so its jobs start at 0, 10 and 20 ms. The
            // global job isn't held up and runs at 0, ahead of the second and third.
            dispatch::consume(0.01);
        });
    }
    dispatch::global(dispatch::QoS::utility).async([&] {
        note(dispatch::currentQueueLabel());
    });
    env.runUntilIdle(); // the first job's cost needs the clock to move
    EXPECT_EQ(trace, (QStringList{"com.vorn.skyLight.cgs:0@0", "global.utility@0"}));
    env.fastForwardBy(1.0);
    EXPECT_EQ(trace, (QStringList{"com.vorn.skyLight.cgs:0@0", "global.utility@0", "com.vorn.skyLight.cgs:1@10",
                                  "com.vorn.skyLight.cgs:2@20"}));
}

TEST_F(DispatchVirtualTimeTest, SyncRunsInlineOnTheSameQueueAndThroughNestedSyncs)
{
    auto a = dispatch::queue("a");
    auto b = dispatch::queue("b");
    int depth = 0;
    // A sync from main borrows main's thread: the queue becomes current while isMainThread() stays
    // true. Queues already held further up the chain can be entered again without waiting, which
    // is why the syncs back onto "a" and main below don't deadlock.
    const int result = a.syncResult([&] {
        EXPECT_TRUE(a.isCurrent());
        EXPECT_TRUE(dispatch::isMainThread()) << "a sync from main keeps main's thread";
        EXPECT_EQ(dispatch::currentQueueLabel(), "a");
        a.sync([&] { ++depth; });
        return b.syncResult([&] {
            EXPECT_TRUE(a.isCurrent());
            EXPECT_TRUE(b.isCurrent());
            a.sync([&] { ++depth; });
            dispatch::main().sync([&] { ++depth; });
            return 42;
        });
    });
    EXPECT_EQ(result, 42);
    // One re-entry directly inside "a" and two from within "b", onto "a" and onto main.
    EXPECT_EQ(depth, 3);
    EXPECT_FALSE(a.isCurrent());

    // From a job on the queue itself.
    bool inner = false;
    // Here the queue is held by its own running job rather than by a sync from main; the inner
    // sync must run inline as well.
    a.async([&] { a.sync([&] { inner = true; }); });
    env.runUntilIdle();
    EXPECT_TRUE(inner);
}

TEST_F(DispatchVirtualTimeTest, SyncWaitsForTheQueueEvenWhenItsJobIsBlockedInASlowCall)
{
    auto cgs = dispatch::queue("com.vorn.skyLight.cgs");
    auto ax = dispatch::queue("ax");
    cgs.async([&] {
        note("cgs job starts");
        // Blocked deeper down: a slow accessibility call on another queue.
        ax.sync([&] {
            dispatch::consume(0.5);
            note("slow call done");
        });
        note("cgs job ends");
    });
    cgs.async([&] { note("second cgs job"); });
    env.runUntilIdle(); // starts the first job, which blocks in consume
    EXPECT_EQ(trace, QStringList{"cgs job starts@0"});

    // This sync queues up behind the blocked first job and the waiting second one. Main's wait
    // carries the clock to 0.5, where the slow call ends, and then all the rest follows at 500 in
    // posting order.
    const QString answer = cgs.syncResult([&] {
        note("sync on cgs");
        return dispatch::currentQueueLabel();
    });
    EXPECT_EQ(answer, "com.vorn.skyLight.cgs");
    EXPECT_EQ(trace, (QStringList{"cgs job starts@0", "slow call done@500", "cgs job ends@500",
                                  "second cgs job@500", "sync on cgs@500"}));
}

TEST_F(DispatchVirtualTimeTest, WorkerSyncOntoMainRunsOnMainAfterEarlierMainWork)
{
    auto q = dispatch::queue("worker");
    dispatch::main().async([&] { note("main 1"); });
    q.async([&] {
        // The request reaches main when the worker's job starts, and "main 2" is already queued by
        // then, so it runs first. The block runs on main's thread while the worker still holds its
        // queue, hence both conditions are true.
        const bool onMain = dispatch::main().syncResult([&] {
            note("synced");
            return dispatch::isMainThread() && q.isCurrent();
        });
        EXPECT_TRUE(onMain);
        note("worker continues");
    });
    dispatch::main().async([&] { note("main 2"); });
    env.runUntilIdle();
    EXPECT_EQ(trace, (QStringList{"main 1@0", "main 2@0", "synced@0", "worker continues@0"}));
}

TEST_F(DispatchVirtualTimeTest, MainQueueWorkWaitsWhileMainIsBlocked)
{
    dispatch::Semaphore done(0);
    auto q = dispatch::queue("worker");
    dispatch::main().async([&] { note("main job"); });
    q.asyncAfter(1.0, [&] {
        note("worker signals");
        done.signal();
    });
    // The body blocks main itself, so "main job" stays queued although it was due at 0. The wait
    // moves the clock to the worker's signal at 1.0, and the job gets its turn in runUntilIdle().
    EXPECT_TRUE(done.wait());
    note("wait returned");
    env.runUntilIdle();
    EXPECT_EQ(trace, (QStringList{"worker signals@1000", "wait returned@1000", "main job@1000"}));
}

TEST_F(DispatchVirtualTimeTest, CancelledItemsNeverStartAndRunningOnesFinish)
{
    auto q = dispatch::queue("q");
    int ran = 0;
    auto later = q.asyncAfter(1.0, [&] { ++ran; });
    auto item = dispatch::WorkItem::create([&] { ++ran; });
    q.async(item);
    item->cancel();
    later->cancel();

    // The holder lets the closure reach the item that contains it. Item and closure then keep each
    // other alive, so the holder is cleared at the end of the test to break the cycle.
    auto self = std::make_shared<dispatch::WorkItemPtr>();
    *self = dispatch::WorkItem::create([&, self] {
        (*self)->cancel();
        ++ran;
        // Gives up the processor after the cancel, so the second increment shows that a started
        // item runs to its end. Both counts come from this item; the two cancelled earlier add
        // none.
        dispatch::consume(0.1);
        ++ran;
    });
    q.async(*self);
    env.fastForwardBy(2.0);
    EXPECT_EQ(ran, 2);
    EXPECT_TRUE(later->isCancelled());
    *self = nullptr;
}

TEST_F(DispatchVirtualTimeTest, RepeatingTimerFiresEveryIntervalFromCreation)
{
    // Creates the timer off the round seconds: it must fire at 2.05, 4.05 and 6.05, counted from
    // its creation and not from the clock's zero.
    env.fastForwardBy(0.05);
    int fires = 0;
    dispatch::Timer timer(2.0, true, [&](dispatch::Timer& t) {
        EXPECT_EQ(&t, &timer);
        EXPECT_TRUE(dispatch::isMainThread());
        ++fires;
    });
    EXPECT_EQ(dispatch::liveCounts().timers, 1);
    env.fastForwardBy(1.999);
    EXPECT_EQ(fires, 0);
    env.fastForwardBy(0.001);
    EXPECT_EQ(fires, 1);
    // Reaches 6.049, past the second firing but 1 ms before the third.
    env.fastForwardBy(3.999);
    EXPECT_EQ(fires, 2);
    env.fastForwardBy(0.001);
    EXPECT_EQ(fires, 3);
    EXPECT_TRUE(timer.isValid());
    EXPECT_EQ(timer.interval(), 2.0);
}

TEST_F(DispatchVirtualTimeTest, TimerEndsByInvalidateInItsHandlerOrByDestruction)
{
    int fires = 0;
    // Fires at 0.12, 0.24 and 0.36, then stops itself; the later 10 s must add nothing.
    dispatch::Timer selfStopping(0.12, true, [&](dispatch::Timer& t) {
        if (++fires == 3)
            t.invalidate();
    });
    int destroyedFires = 0;
    // Fires at 1.0 and is destroyed at 1.5, before its second firing at 2.0.
    auto owned = std::make_unique<dispatch::Timer>(1.0, true, [&](dispatch::Timer&) { ++destroyedFires; });
    int oneShotFires = 0;
    dispatch::Timer oneShot(0.5, false, [&](dispatch::Timer&) { ++oneShotFires; });
    // Declared apart from its creation so that the handler can capture it. The handler counts
    // first and resets last, so it uses no capture after its own timer is gone.
    std::unique_ptr<dispatch::Timer> destroysItself;
    int selfDestroyed = 0;
    destroysItself = std::make_unique<dispatch::Timer>(0.2, true, [&](dispatch::Timer&) {
        ++selfDestroyed;
        destroysItself.reset();
    });
    EXPECT_EQ(dispatch::liveCounts().timers, 4);

    env.fastForwardBy(1.5);
    owned.reset();
    env.fastForwardBy(10);

    EXPECT_EQ(fires, 3);
    EXPECT_FALSE(selfStopping.isValid());
    EXPECT_EQ(destroyedFires, 1);
    EXPECT_EQ(oneShotFires, 1);
    EXPECT_FALSE(oneShot.isValid());
    EXPECT_EQ(selfDestroyed, 1);
    // The count falls to zero although selfStopping and oneShot still exist as objects: an
    // invalidated timer and a one-shot that has fired no longer count as live.
    EXPECT_EQ(dispatch::liveCounts().timers, 0);
    EXPECT_EQ(env.pendingTaskCount(), 0u);
}

TEST_F(DispatchVirtualTimeTest, DisplayLinkFiresOncePerRefresh)
{
    struct Case {
        double requested;
        double fps;
    };
    // Requests of 0 and 0.5 both fall back to 60; 60 and 120 are kept as asked.
    for (const Case c : {Case{60, 60}, Case{120, 120}, Case{0, 60}, Case{0.5, 60}}) {
        SCOPED_TRACE(c.requested);
        std::vector<Seconds> stamps;
        const Seconds start = dispatch::uptime();
        {
            dispatch::DisplayLink link(c.requested, [&](Seconds t) { stamps.push_back(t - start); });
            EXPECT_EQ(link.framesPerSecond(), c.fps);
            EXPECT_EQ(dispatch::liveCounts().displayLinks, 1);
            EXPECT_EQ(dispatch::liveCounts().timers, 0);
            env.fastForwardBy(1.0);
        }
        EXPECT_EQ(dispatch::liveCounts().displayLinks, 0);
        // Must stop the test on a mismatch, since front() and back() below need a stamp to exist.
        // At 60 a second there are 60 stamps, the first at 1/60 s and the last at 1.0.
        ASSERT_EQ(stamps.size(), static_cast<size_t>(c.fps));
        EXPECT_NEAR(stamps.front(), 1.0 / c.fps, 1e-9);
        EXPECT_NEAR(stamps.back(), 1.0, 1e-9);
        env.fastForwardBy(1.0);
        EXPECT_EQ(stamps.size(), static_cast<size_t>(c.fps)) << "a destroyed link stops";
    }
}

TEST_F(DispatchVirtualTimeTest, DisplayLinkWithAFrameIntervalFiresOnlyOnEveryNthRefresh)
{
    struct Case {
        double fps;
        int frameInterval;
        int fires; // in one second
        int frames; // the interval it keeps
    };
    // Firings in a second are the rate divided by the interval, so 60 / 15 and 120 / 30 both give
    // 4. Intervals of 0 and -3 are raised to 1, which fires on every refresh.
    for (const Case c : {Case{60, 15, 4, 15}, Case{120, 30, 4, 30}, Case{60, 1, 60, 1}, Case{60, 0, 60, 1},
                         Case{60, -3, 60, 1}, Case{60, 60, 1, 60}}) {
        SCOPED_TRACE(testing::Message() << c.fps << " Hz every " << c.frameInterval);
        std::vector<Seconds> stamps;
        const Seconds start = dispatch::uptime();
        {
            dispatch::DisplayLink link(c.fps, c.frameInterval, [&](Seconds t) { stamps.push_back(t - start); });
            EXPECT_EQ(link.framesPerSecond(), c.fps) << "the display's rate, not the handler's";
            EXPECT_EQ(link.frameInterval(), c.frames);
            env.fastForwardBy(1.0);
        }
        ASSERT_EQ(stamps.size(), static_cast<size_t>(c.fires)) << "main is woken for the frames that fire only";
        // With 60 and 15 the expected stamps are 0.25, 0.5, 0.75 and 1.0: the first firing comes
        // after a full interval, not at creation.
        for (size_t i = 0; i < stamps.size(); ++i)
            EXPECT_NEAR(stamps[i], double(i + 1) * c.frames / c.fps, 1e-9) << "on the refreshes' grid";
        EXPECT_EQ(dispatch::liveCounts().displayLinks, 0);
    }
}

TEST_F(DispatchVirtualTimeTest, GroupNotifiesAsynchronouslyEvenWhenEmpty)
{
    dispatch::Group empty;
    bool emptyNotified = false;
    // With nothing entered, the notification is already due, but it is posted and not called
    // inline; it needs a turn of main.
    empty.notify(dispatch::main(), [&] { emptyNotified = true; });
    EXPECT_FALSE(emptyNotified);
    env.runUntilIdle();
    EXPECT_TRUE(emptyNotified);

    dispatch::Group group;
    auto q = dispatch::queue("q");
    for (Seconds d : {0.3, 0.1}) {
        // Entered before the job is posted, so the group is already non-empty when notify() is
        // called below. The longer delay comes first, which makes the leave at 300 ms the one that
        // empties the group.
        group.enter();
        q.asyncAfter(d, [&, d] {
            note(QStringLiteral("leave %1").arg(d));
            group.leave();
        });
    }
    group.notify(dispatch::main(), [&] { note("notified"); });
    env.fastForwardBy(1.0);
    EXPECT_EQ(trace, (QStringList{"leave 0.1@100", "leave 0.3@300", "notified@300"}));
}

TEST_F(DispatchVirtualTimeTest, GroupWaitBlocksUntilEmptyOrTimeOut)
{
    dispatch::Group group;
    auto q = dispatch::queue("q");
    group.enter();
    q.async([&] {
        dispatch::sleep(0.4);
        group.leave();
    });
    // The worker sleeps until 0.4, so this wait gives up at 0.25 and leaves the clock there. The
    // next wait goes on from that point and needs another 0.15 s.
    EXPECT_FALSE(group.wait(0.25));
    EXPECT_DOUBLE_EQ(dispatch::uptime(), 0.25);
    EXPECT_TRUE(group.wait());
    EXPECT_DOUBLE_EQ(dispatch::uptime(), 0.4);
    EXPECT_TRUE(group.wait(0.0)) << "an empty group needs no waiting";
}

TEST_F(DispatchVirtualTimeTest, SemaphoreWaitsWithAndWithoutTimeOut)
{
    dispatch::Semaphore sem(0);
    auto worker = dispatch::queue("com.vorn.skyLight.inventory.42");
    bool first = false;
    bool second = false;
    worker.async([&] {
        first = sem.wait(1.0); // signalled at 0.5
        note("first");
        // This wait begins at 0.5, when the signal ended the first, so it times out at 1.5. The
        // steps below stop at 0.999, 1.499 and 1.5 to catch both sides of that.
        second = sem.wait(1.0); // never signalled again
        note("second");
    });
    dispatch::main().asyncAfter(0.5, [&] { sem.signal(); });
    env.fastForwardBy(0.999);
    EXPECT_TRUE(first);
    EXPECT_EQ(trace, QStringList{"first@500"});
    env.fastForwardBy(0.5);
    EXPECT_EQ(trace, QStringList{"first@500"}) << "the time-out is 1.0 s after the second wait began";
    env.fastForwardBy(0.001);
    EXPECT_FALSE(second);
    EXPECT_EQ(trace, (QStringList{"first@500", "second@1500"}));

    // The starting count gives two waits without a signal. The third finds nothing left and, with
    // a time-out of zero, fails at once.
    dispatch::Semaphore counted(2);
    EXPECT_TRUE(counted.wait(0.0));
    EXPECT_TRUE(counted.wait(0.0));
    EXPECT_FALSE(counted.wait(0.0));
}

TEST_F(DispatchVirtualTimeTest, SignalWakesWaitersInTheOrderTheyBlocked)
{
    dispatch::Semaphore sem(0);
    // Each name gets its own queue, because on a shared serial queue the first blocked job would
    // keep the others from reaching their wait.
    for (const char* name : {"a", "b", "c"}) {
        dispatch::queue(name).async([&, name] {
            sem.wait();
            note(name);
        });
    }
    // Gets all three jobs blocked before any signal is given; otherwise the signals could be taken
    // without a wake-up.
    env.runUntilIdle();
    dispatch::main().async([&] {
        sem.signal();
        sem.signal();
        sem.signal();
    });
    env.runUntilIdle();
    EXPECT_EQ(trace, (QStringList{"a@0", "b@0", "c@0"}));
}

TEST_F(DispatchVirtualTimeTest, ConditionLetsMainWaitForABackgroundSnapshot)
{
    dispatch::Condition condition;
    int snapshot = 0;
    dispatch::global(dispatch::QoS::userInitiated).async([&] {
        dispatch::consume(0.2);
        condition.update([&] { snapshot = 7; });
    });
    // The snapshot arrives at 0.2, so the first wait times out at 0.1. The second has until 1.1
    // but returns as soon as the update makes its predicate true.
    EXPECT_FALSE(condition.wait([&] { return snapshot == 7; }, 0.1));
    EXPECT_TRUE(condition.wait([&] { return snapshot == 7; }, 1.0));
    EXPECT_DOUBLE_EQ(dispatch::uptime(), 0.2);
}

TEST_F(DispatchVirtualTimeTest, SleepingPollLoopEndsAtItsDeadline)
{
    auto q = dispatch::queue("com.velmor.minimize-verification");
    int polls = 0;
    q.async([&] {
        // Polls happen at 0, 0.05 and so on up to 1.95, which makes 40. The sleep after the last
        // one ends on the deadline, and the loop stops there.
        const Seconds deadline = dispatch::uptime() + 2.0;
        while (dispatch::uptime() < deadline) {
            ++polls;
            dispatch::sleep(0.05);
        }
        note("gave up");
    });
    env.fastForwardBy(5.0);
    EXPECT_EQ(polls, 40);
    EXPECT_EQ(trace, QStringList{"gave up@2000"});
}

TEST_F(DispatchVirtualTimeTest, BlockedGlobalJobsDoNotStarveOtherGlobalWork)
{
    dispatch::Semaphore gate(0);
    int waiting = 0;
    for (int i = 0; i < 8; ++i) {
        dispatch::global().async([&] {
            ++waiting;
            gate.wait();
        });
    }
    // All eight jobs are blocked by the time this one is due, so it must still get a place to run;
    // without it nothing would open the gate.
    dispatch::global().asyncAfter(1.0, [&] {
        for (int i = 0; i < 8; ++i)
            gate.signal();
    });
    env.fastForwardBy(1.0);
    EXPECT_EQ(waiting, 8);
    EXPECT_EQ(env.pendingTaskCount(), 0u);
}

TEST_F(DispatchVirtualTimeTest, OnNextIdleRunsOnceAfterTheCurrentBurst)
{
    dispatch::main().async([&] {
        note("job");
        // Asked for before the next main job is posted, yet it runs after that job, because main
        // isn't idle until its due work is done. It doesn't wait for the clock to reach "later".
        dispatch::onNextIdle([&] { note("idle"); });
        dispatch::main().async([&] { note("queued by job"); });
    });
    dispatch::main().asyncAfter(1.0, [&] { note("later"); });
    env.fastForwardBy(2.0);
    EXPECT_EQ(trace, (QStringList{"job@0", "queued by job@0", "idle@0", "later@1000"}));
}

TEST_F(DispatchVirtualTimeTest, WorkPostedFromAForeignThreadRunsOnMain)
{
    bool ran = false;
    std::thread foreign([&] { dispatch::main().async([&] { ran = dispatch::isMainThread(); }); });
    // Joined first, so the post has certainly arrived before the environment runs, and the flag is
    // written and read on one thread.
    foreign.join();
    env.runUntilIdle();
    EXPECT_TRUE(ran);
}

TEST_F(DispatchVirtualTimeTest, DeadlockIsReportedWithEveryThreadsWait)
{
    QString dump;
    env.setDeadlockHandler([&](const QString& d) { dump = d; });
    dispatch::Semaphore never(0);
    auto cgs = dispatch::queue("com.vorn.skyLight.cgs");
    cgs.async([&] { never.wait(); });
    // Lets the job block while holding its serial queue, so that the sync below has to wait for
    // it.
    env.runUntilIdle();

    // Main waits for the queue, the queue's job waits for the semaphore, and no timed work is left
    // to move the clock to. The handler gets the dump and the waiting caller gets the exception.
    EXPECT_THROW(cgs.sync([] {}), dispatch::DeadlockError);
    EXPECT_TRUE(dump.contains("Deadlock")) << dump.toStdString();
    EXPECT_TRUE(dump.contains("queue \"com.vorn.skyLight.cgs\": job of \"com.vorn.skyLight.cgs\" posted at "
                              "DispatchVirtualTimeTest.cpp"))
        << dump.toStdString();
    EXPECT_TRUE(dump.contains("waits for semaphore (DispatchVirtualTimeTest.cpp:")) << dump.toStdString();
    EXPECT_TRUE(dump.contains("main: test code waits for sync onto \"com.vorn.skyLight.cgs\"")) << dump.toStdString();

    // The environment still works afterwards: the abandoned sync no longer holds a place.
    bool later = false;
    // Frees the blocked job and with it the queue. If the failed sync were still in line, the job
    // posted next would not get its turn.
    never.signal();
    cgs.async([&] { later = true; });
    env.runUntilIdle();
    EXPECT_TRUE(later);
}

TEST_F(DispatchVirtualTimeTest, DeadlockWithoutHandlerAborts)
{
    // In this style the child process runs the test again from its start instead of going on from
    // a fork, which matters in a program that uses threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            dispatch::Semaphore never(0);
            never.wait();
        },
        "Deadlock in virtual time");
}

TEST_F(DispatchVirtualTimeTest, EndingTheEnvironmentUnwindsBlockedJobsAndDropsPendingWork)
{
    auto unwound = std::make_shared<int>(0);
    auto dropped = std::make_shared<int>(0);
    {
        VirtualTimeEnvironment inner;
        // Declared inside the block, this pointer goes before the environment does. The job's own
        // copy keeps the semaphore alive while that job is unwound.
        auto blockedForever = std::make_shared<dispatch::Semaphore>(0);
        struct Guard {
            std::shared_ptr<int> counter;
            ~Guard() { ++*counter; }
        };
        dispatch::queue("stuck").async([unwound, blockedForever] {
            // A local of the job, so its destructor counts when the job's stack is unwound. The
            // two blocked jobs raise the counter to 2.
            Guard guard{unwound};
            blockedForever->wait();
        });
        dispatch::queue("sleeper").async([unwound] {
            Guard guard{unwound};
            dispatch::sleep(100);
        });
        // The guard sits in the closure and counts when the job is thrown away without having run.
        // It is held by a shared pointer so that copies of the closure don't each count.
        dispatch::queue("later").asyncAfter(5, [guard = std::shared_ptr<Guard>(new Guard{dropped})] {});
        inner.runUntilIdle();
        EXPECT_EQ(inner.pendingTaskCount(), 2u) << inner.describePending().toStdString();
    }
    EXPECT_EQ(*unwound, 2);
    EXPECT_EQ(*dropped, 1);
    EXPECT_EQ(VirtualTimeEnvironment::current(), &env);
}

// The same mix of queues, timers, waits and costs gives the same interleaving every run.
TEST(DispatchVirtualTimeDeterminismTest, MixedScenarioGivesTheSameTraceEveryRun)
{
    auto run = [] {
        VirtualTimeEnvironment env;
        auto trace = std::make_shared<QStringList>();
        // Prints milliseconds with three decimals, so a difference of a microsecond between runs
        // would change the trace.
        auto note = [trace](const QString& s) {
            *trace << QStringLiteral("%1@%2").arg(s).arg(dispatch::uptime() * 1000, 0, 'f', 3);
        };
        dispatch::Semaphore sem(0);
        dispatch::Group group;
        std::vector<dispatch::Queue> queues;
        for (int i = 0; i < 4; ++i)
            queues.push_back(dispatch::queue(QStringLiteral("q%1").arg(i)));
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 5; ++j) {
                group.enter();
                queues[i].asyncAfter(0.01 * j, [&, i, j] {
                    note(QStringLiteral("q%1.%2").arg(i).arg(j));
                    dispatch::consume(0.003 * (i + 1));
                    // Holds for seven of the twenty jobs, such as q0.0, q0.3 and q1.2, so main's
                    // three waits below all get a signal.
                    if ((i + j) % 3 == 0)
                        sem.signal();
                    // The third job of each queue syncs onto its neighbour, and q3 wraps round to
                    // q0, so queues wait for one another in the middle of the run.
                    if (j == 2)
                        queues[(i + 1) % 4].sync([&] { note(QStringLiteral("sync %1").arg(i)); });
                    dispatch::global().async([&, i, j] {
                        dispatch::sleep(0.001 * j);
                        note(QStringLiteral("g%1.%2").arg(i).arg(j));
                    });
                    group.leave();
                });
            }
        }
        dispatch::Timer timer(0.007, true, [&](dispatch::Timer&) { note("tick"); });
        group.notify(dispatch::main(), [&] { note("all done"); });
        // Main is blocked during these waits, so timer ticks and the group's notification can't
        // run in the meantime.
        for (int k = 0; k < 3; ++k) {
            sem.wait();
            note("main got one");
        }
        // Leaves room for everything to finish: the twenty jobs' costs add up to 0.15 s even if
        // run one after another.
        env.fastForwardBy(0.2);
        return *trace;
    };
    const QStringList first = run();
    // Without ticks a full run has 48 lines: 20 queue jobs, 20 global jobs, 4 syncs, 3 waits and
    // "all done". More than 50 therefore means the timer took part as well.
    EXPECT_GT(first.size(), 50);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(run(), first);
}

// Uses no fixture, so no virtual environment stands behind the call.
TEST(DispatchSetupTest, CallingDispatchWithoutAnExecutorIsASetupError)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(dispatch::main(), "no executor is installed");
}

} // namespace
