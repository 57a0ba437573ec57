#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RealExecutor.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace dispatch = velmor::dispatch;

namespace {

enum class AppKind { core, widgets };

// The real executor over Qt's event loop, under a QCoreApplication and a QApplication. These tests
// wait for completion with a generous time-out and assert no timing.
class DispatchRealExecutorTest : public ::testing::TestWithParam<AppKind> {
protected:
    int argc = 1;
    char arg0[8] = "test";
    char* argv[2] = {arg0, nullptr};
    std::unique_ptr<QCoreApplication> app = makeApp(GetParam());
    dispatch::RealExecutor executor;

    std::unique_ptr<QCoreApplication> makeApp(AppKind kind)
    {
        if (kind == AppKind::core)
            return std::make_unique<QCoreApplication>(argc, argv);
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return std::make_unique<QApplication>(argc, argv);
    }

    // Runs Qt's event loop until done() holds; false after the time-out (a hang, not a slow machine).
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 20000)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        QTimer tick; // wakes the loop when done() is set without posting to main
        tick.start(5);
        while (!done()) {
            if (elapsed.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return true;
    }
};

TEST_P(DispatchRealExecutorTest, RoundTripToASerialQueueAndBackToMain)
{
    auto q = dispatch::queue("com.velmor.switcher.thumbnailDisk", dispatch::QoS::utility);
    const auto mainThread = std::this_thread::get_id();
    std::atomic<bool> onWorker{false};
    bool backOnMain = false;
    q.async([&] {
        onWorker = q.isCurrent() && !dispatch::isMainThread() && std::this_thread::get_id() != mainThread &&
                   dispatch::currentQueueLabel() == "com.velmor.switcher.thumbnailDisk";
        dispatch::main().async([&] {
            backOnMain = dispatch::isMainThread() && dispatch::main().isCurrent() &&
                         std::this_thread::get_id() == mainThread;
        });
    });
    ASSERT_TRUE(runUntil([&] { return backOnMain; }));
    EXPECT_TRUE(onWorker);
}

TEST_P(DispatchRealExecutorTest, SerialQueueKeepsFifoOrderAndSyncWaitsForEarlierWork)
{
    auto q = dispatch::queue("fifo");
    std::vector<int> order; // touched only on q
    for (int i = 0; i < 100; ++i)
        q.async([&order, i] { order.push_back(i); });
    const size_t seen = q.syncResult([&] {
        EXPECT_TRUE(dispatch::isMainThread()) << "a sync from main runs on main's thread";
        EXPECT_TRUE(q.isCurrent());
        q.sync([] {}); // nested sync onto the same queue runs inline
        return order.size();
    });
    EXPECT_EQ(seen, 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[static_cast<size_t>(i)], i);
}

TEST_P(DispatchRealExecutorTest, WorkerSyncOntoMainRunsOnMain)
{
    auto q = dispatch::queue("worker");
    std::atomic<bool> done{false};
    std::atomic<bool> ranOnMain{false};
    q.async([&] {
        ranOnMain = dispatch::main().syncResult([&] { return dispatch::isMainThread() && q.isCurrent(); });
        done = true;
    });
    ASSERT_TRUE(runUntil([&] { return done.load(); }));
    EXPECT_TRUE(ranOnMain);
}

TEST_P(DispatchRealExecutorTest, DelayedWorkTimersAndIdleCallbacksRunOnMain)
{
    bool delayed = false;
    dispatch::main().asyncAfter(0.01, [&] { delayed = true; });
    auto cancelled = dispatch::main().asyncAfter(0.01, [] { ADD_FAILURE() << "a cancelled item ran"; });
    cancelled->cancel();

    int fires = 0;
    dispatch::Timer timer(0.005, true, [&](dispatch::Timer& t) {
        if (++fires == 3)
            t.invalidate();
    });
    bool idle = false;
    dispatch::onNextIdle([&] { idle = dispatch::isMainThread(); });

    ASSERT_TRUE(runUntil([&] { return delayed && idle && !timer.isValid(); }));
    EXPECT_EQ(fires, 3);
    EXPECT_EQ(dispatch::liveCounts().timers, 0);
}

// Delayed main-queue work must wake the loop on its own: nothing else here posts to main or ticks,
// so a due time the loop's timer was not set for would hang until the time-out, and one set before
// the due time (another clock, other units) would wake it again and again meanwhile.
TEST_P(DispatchRealExecutorTest, DelayedMainWorkWakesTheLoopInDueOrder)
{
    struct Case {
        const char* name;
        dispatch::Seconds firstDelay;  // queued first
        dispatch::Seconds secondDelay; // queued second
        int busyTurns;                 // main jobs that queue the next one meanwhile
    };
    for (const Case c : {Case{"a later one behind an earlier one", 0.01, 0.03, 0},
                         Case{"an earlier one behind a later one", 0.2, 0.01, 0},
                         Case{"after main drained other work turn after turn", 0.15, 0.3, 200}}) {
        SCOPED_TRACE(c.name);
        QEventLoop loop;
        std::vector<int> order;
        auto ran = [&](int which) {
            order.push_back(which);
            if (order.size() == 2)
                loop.exit(0);
        };
        dispatch::main().asyncAfter(c.firstDelay, [&] { ran(1); });
        dispatch::main().asyncAfter(c.secondDelay, [&] { ran(2); });
        std::function<void(int)> busy = [&](int left) {
            if (left > 0)
                dispatch::main().async([&busy, left] { busy(left - 1); });
        };
        busy(c.busyTurns);

        QTimer limit; // a hang, not a slow machine
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, [&] { loop.exit(1); });
        limit.start(20000);
        int wakes = 0;
        const QMetaObject::Connection counting =
            QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&] { ++wakes; });
        const int status = loop.exec();
        QObject::disconnect(counting);
        ASSERT_EQ(status, 0) << "delayed work never ran";
        const std::vector<int> expected = c.firstDelay < c.secondDelay ? std::vector<int>{1, 2} : std::vector<int>{2, 1};
        EXPECT_EQ(order, expected);
        // A few for each due time; a loop woken before them comes round hundreds of times.
        if (c.busyTurns == 0) {
            EXPECT_LT(wakes, 20);
        }
    }
}

TEST_P(DispatchRealExecutorTest, BlockingPrimitivesWorkAcrossThreads)
{
    dispatch::Semaphore never(0);
    EXPECT_FALSE(never.wait(0.001));

    dispatch::Group group;
    dispatch::Semaphore finished(0);
    std::atomic<int> count{0};
    for (int i = 0; i < 8; ++i) {
        group.enter();
        dispatch::global(dispatch::QoS::userInitiated).async([&] {
            ++count;
            group.leave();
        });
    }
    group.notify(dispatch::queue("notify"), [&] { finished.signal(); });
    EXPECT_TRUE(group.wait(20.0));
    EXPECT_TRUE(finished.wait(20.0));
    EXPECT_EQ(count, 8);

    dispatch::Condition condition;
    int snapshot = 0;
    dispatch::queue("producer").async([&] {
        dispatch::sleep(0.001);
        condition.update([&] { snapshot = 1; });
    });
    EXPECT_TRUE(condition.wait([&] { return snapshot == 1; }, 20.0));
}

// Work on the global queues that blocks until all of its batch runs needs a thread for each job.
TEST_P(DispatchRealExecutorTest, GlobalWorkBlockedOnItsBatchGetsAThreadForEachJob)
{
    constexpr int kJobs = 12;
    std::mutex mutex;
    std::condition_variable cv;
    int arrived = 0;
    std::atomic<int> metAll{0};
    dispatch::Group group;
    for (int i = 0; i < kJobs; ++i) {
        group.enter();
        dispatch::global(dispatch::QoS::userInitiated).async([&] {
            std::unique_lock lock(mutex);
            ++arrived;
            cv.notify_all();
            if (cv.wait_for(lock, std::chrono::seconds(20), [&] { return arrived == kJobs; }))
                ++metAll;
            lock.unlock();
            group.leave();
        });
    }
    ASSERT_TRUE(group.wait(30.0));
    EXPECT_EQ(metAll, kJobs) << "a job queued behind blocked ones got no thread";
}

TEST_P(DispatchRealExecutorTest, ManyThreadsSyncingOntoASerialQueueTakeTurnsWithItsOwnWork)
{
    // Window pictures are taken this way: pool jobs that each sync onto the one window-server queue
    // while that queue also runs work of its own. Every turn must be whole and none may be lost.
    auto q = dispatch::queue("com.velmor.test.turns");
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::atomic<int> synced{0};
    std::vector<int> order; // the queue's own work, touched only on it
    auto turn = [&] {
        if (inside.fetch_add(1) != 0) overlapped = true;
        std::this_thread::yield();
        inside.fetch_sub(1);
    };
    constexpr int kThreads = 16, kRounds = 50;
    dispatch::Group group;
    for (int t = 0; t < kThreads; ++t) {
        group.enter();
        dispatch::global(dispatch::QoS::userInitiated).async([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                q.sync([&] {
                    if (!q.isCurrent()) overlapped = true;
                    turn();
                });
                ++synced;
                if (t == 0) q.async([&, round] { turn(); order.push_back(round); });
            }
            group.leave();
        });
    }
    EXPECT_TRUE(group.wait(60.0)) << "a sync never got its turn";
    const size_t seen = q.syncResult([&] { return order.size(); });
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(synced, kThreads * kRounds);
    ASSERT_EQ(seen, size_t(kRounds));
    for (int i = 0; i < kRounds; ++i) EXPECT_EQ(order[size_t(i)], i);
}

TEST_P(DispatchRealExecutorTest, ClocksMove)
{
    const dispatch::Seconds before = dispatch::uptime();
    dispatch::sleep(0.001);
    EXPECT_GT(dispatch::uptime(), before);
    EXPECT_GT(dispatch::now(), 700000000.0); // after 2023 in seconds since 2001
    dispatch::consume(10.0);                 // free for real
}

TEST_P(DispatchRealExecutorTest, MainQueueWorkRunsInsideAModalLoop)
{
    struct Case {
        const char* name;
        bool viaWorker; // posted to main from a worker while the modal loop runs, or queued before it
        bool delayed;   // queued with a delay by the modal job itself, as a repeating timer's next tick is
    };
    for (const Case c : {Case{"queued behind the modal job", false, false}, Case{"posted by a worker", true, false},
                         Case{"delayed, queued by the modal job", false, true}}) {
        SCOPED_TRACE(c.name);
        bool ran = false;
        bool ranInsideModal = false;
        bool modalEnded = false;
        dispatch::main().async([&] {
            // A modal dialog or menu runs a nested event loop inside this job.
            QEventLoop modal;
            if (c.viaWorker)
                dispatch::queue("worker").async([&] { dispatch::main().async([&] { ran = true; }); });
            if (c.delayed)
                dispatch::main().asyncAfter(0.02, [&] { ran = true; });
            QElapsedTimer elapsed;
            elapsed.start();
            QTimer check;
            QObject::connect(&check, &QTimer::timeout, &modal, [&] {
                if (ran || elapsed.elapsed() > 20000)
                    modal.quit();
            });
            check.start(1);
            modal.exec();
            ranInsideModal = ran;
            modalEnded = true;
        });
        if (!c.viaWorker && !c.delayed)
            dispatch::main().async([&] { ran = true; });
        ASSERT_TRUE(runUntil([&] { return modalEnded; }));
        EXPECT_TRUE(ranInsideModal);
    }
}

// Serial queues share the pool's threads, so nothing about a queue may leak into another's turn:
// jobs of one queue never overlap and start in the order they were posted, whichever threads post
// them and however many queues there are.
TEST_P(DispatchRealExecutorTest, SerialQueuesKeepTheirOrderAndOneJobAtATimeOverTheSharedPool)
{
    struct Case {
        const char* name;
        int queues;
        int producers; // pool jobs posting to every queue at once (0: main posts)
        int jobsPerProducer;
    };
    for (const Case c : {Case{"one queue fed by main", 1, 0, 500}, Case{"many queues fed by main", 100, 0, 20},
                         Case{"many queues fed by several threads", 40, 4, 50}}) {
        SCOPED_TRACE(c.name);
        struct PerQueue {
            dispatch::Queue queue;
            std::atomic<int> inside{0};
            std::vector<std::vector<int>> seen; // per producer, touched only on the queue
        };
        std::vector<std::unique_ptr<PerQueue>> queues;
        const int producers = std::max(c.producers, 1);
        for (int i = 0; i < c.queues; ++i) {
            auto q = std::make_unique<PerQueue>();
            q->queue = dispatch::queue(QStringLiteral("com.velmor.test.order.%1").arg(i));
            q->seen.resize(size_t(producers));
            queues.push_back(std::move(q));
        }
        std::atomic<bool> overlapped{false};
        std::atomic<bool> misplaced{false};
        auto produce = [&](int producer) {
            for (int job = 0; job < c.jobsPerProducer; ++job) {
                for (auto& q : queues) {
                    PerQueue* per = q.get();
                    per->queue.async([&, per, producer, job] {
                        if (per->inside.fetch_add(1) != 0) overlapped = true;
                        if (!per->queue.isCurrent() || dispatch::isMainThread()) misplaced = true;
                        per->seen[size_t(producer)].push_back(job);
                        std::this_thread::yield();
                        per->inside.fetch_sub(1);
                    });
                }
            }
        };
        if (c.producers == 0) {
            produce(0);
        } else {
            dispatch::Group group;
            for (int p = 0; p < c.producers; ++p) {
                group.enter();
                dispatch::global(dispatch::QoS::userInitiated).async([&, p] {
                    produce(p);
                    group.leave();
                });
            }
            ASSERT_TRUE(group.wait(60.0));
        }
        for (auto& q : queues) {
            // A sync comes after everything posted before it, so the queue's record is complete.
            const auto seen = q->queue.syncResult([&] { return q->seen; });
            for (const auto& jobs : seen) {
                ASSERT_EQ(jobs.size(), size_t(c.jobsPerProducer)) << qPrintable(q->queue.label());
                for (int job = 0; job < c.jobsPerProducer; ++job)
                    EXPECT_EQ(jobs[size_t(job)], job) << qPrintable(q->queue.label());
            }
        }
        EXPECT_FALSE(overlapped);
        EXPECT_FALSE(misplaced);
    }
}

// Jobs of serial queues that block until others have run must each get a thread of their own, the
// way they blocked notwithstanding: on a lock the pool cannot see, on a dispatch semaphore, or in a
// sync onto a queue whose job blocks too. More queues than global work may have threads.
TEST_P(DispatchRealExecutorTest, SerialJobsBlockedOnEachOtherAllGetAThread)
{
    enum class Block { plainCondition, semaphore, syncChain };
    struct Case {
        const char* name;
        Block block;
        int queues;
    };
    for (const Case c : {Case{"on a plain condition variable", Block::plainCondition, 80},
                         Case{"on a dispatch semaphore", Block::semaphore, 80},
                         Case{"in a chain of syncs onto queues whose jobs block", Block::syncChain, 40}}) {
        SCOPED_TRACE(c.name);
        const int n = c.queues;
        std::vector<dispatch::Queue> queues;
        for (int i = 0; i < n; ++i)
            queues.push_back(dispatch::queue(QStringLiteral("com.velmor.test.blocked.%1").arg(i)));
        std::mutex mutex;
        std::condition_variable cv;
        int arrived = 0;
        dispatch::Semaphore released(0);
        dispatch::Group group;
        std::atomic<int> finished{0};
        auto job = [&](int i) -> dispatch::Closure {
            switch (c.block) {
            case Block::plainCondition:
                // Every job waits for all of them to have started.
                return [&] {
                    std::unique_lock lock(mutex);
                    ++arrived;
                    cv.notify_all();
                    if (cv.wait_for(lock, std::chrono::seconds(30), [&] { return arrived == n; }))
                        ++finished;
                };
            case Block::semaphore:
                // The last queue's job lets all the others go.
                return [&, i] {
                    if (i == n - 1) {
                        for (int k = 0; k < n - 1; ++k)
                            released.signal();
                        ++finished;
                    } else if (released.wait(30.0)) {
                        ++finished;
                    }
                };
            case Block::syncChain:
                // Queue i's job syncs onto queue i + 1, whose job does the same; the last one waits
                // for main's go, posted once the whole chain is.
                return [&, i] {
                    if (i == n - 1) {
                        if (released.wait(30.0))
                            ++finished;
                    } else {
                        queues[size_t(i + 1)].sync([&] { ++finished; });
                    }
                };
            }
            return {};
        };
        // A chain is posted from its end, so each sync meets the job it must wait for.
        for (int k = 0; k < n; ++k) {
            const int i = c.block == Block::syncChain ? n - 1 - k : k;
            group.enter();
            queues[size_t(i)].async([&, run = job(i)] {
                run();
                group.leave();
            });
        }
        if (c.block == Block::syncChain)
            released.signal();
        ASSERT_TRUE(group.wait(60.0)) << "a blocked job's queue never got a thread";
        EXPECT_EQ(finished, n);
    }
}

// Jobs of many queues wait in a sync for one queue whose job waits on a semaphore that only the job
// queued last signals: waiting in line behind a busy queue may keep a thread's place, but never
// keeps the work that frees the line from starting.
TEST_P(DispatchRealExecutorTest, JobsWaitingInLineForABusyQueueLeaveNoWorkBehind)
{
    constexpr int kWaiting = 40;
    auto shared = dispatch::queue("com.velmor.test.line");
    dispatch::Semaphore go(0);
    std::atomic<bool> holderWent{false};
    shared.async([&] { holderWent = go.wait(30.0); });
    std::vector<dispatch::Queue> queues;
    dispatch::Group group;
    std::atomic<int> synced{0};
    for (int i = 0; i < kWaiting; ++i) {
        queues.push_back(dispatch::queue(QStringLiteral("com.velmor.test.inLine.%1").arg(i)));
        group.enter();
        queues.back().async([&] {
            shared.sync([&] { ++synced; });
            group.leave();
        });
    }
    auto last = dispatch::queue("com.velmor.test.releaser");
    last.async([&] { go.signal(); });
    ASSERT_TRUE(group.wait(60.0)) << "the job that frees the line never started";
    EXPECT_TRUE(holderWent);
    EXPECT_EQ(synced, kWaiting);
}

// A serial queue's delayed job starts when due, in due order, and while every other thread is busy
// with work that waits for it.
TEST_P(DispatchRealExecutorTest, DelayedSerialWorkRunsInDueOrderWhileOtherThreadsAreBlocked)
{
    auto q = dispatch::queue("com.velmor.test.delayed");
    std::vector<int> order; // touched only on q
    dispatch::Semaphore ran(0);
    // Posted in this order; they run by due time, equal ones in posting order.
    const std::vector<std::pair<int, dispatch::Seconds>> posted = {{0, 0.4}, {1, 0.2}, {2, 0}, {3, 0.2}};
    for (const auto& [which, delay] : posted)
        q.asyncAfter(delay, [&, which = which] {
            order.push_back(which);
            ran.signal();
        });
    constexpr int kBlocked = 12;
    dispatch::Group blocked;
    std::atomic<int> released{0};
    for (int i = 0; i < kBlocked; ++i) {
        blocked.enter();
        dispatch::global(dispatch::QoS::userInitiated).async([&] {
            // Holds its thread until the delayed job runs (plain waits, unseen by the pool).
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (q.syncResult([&] { return order.size(); }) < posted.size() && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            ++released;
            blocked.leave();
        });
    }
    for (size_t i = 0; i < posted.size(); ++i)
        ASSERT_TRUE(ran.wait(30.0)) << "delayed job " << i << " never ran";
    ASSERT_TRUE(blocked.wait(30.0));
    EXPECT_EQ(released, kBlocked);
    EXPECT_EQ(q.syncResult([&] { return order; }), (std::vector<int>{2, 1, 3, 0}));
}

// A sync waits for the job running on the queue and for everything posted before it, then runs on
// the caller's thread, from main or from another queue's job.
TEST_P(DispatchRealExecutorTest, SyncWaitsForTheRunningJobAndRunsOnTheCallersThread)
{
    struct Case {
        const char* name;
        bool fromWorker;
    };
    for (const Case c : {Case{"from main", false}, Case{"from another queue's job", true}}) {
        SCOPED_TRACE(c.name);
        auto q = dispatch::queue("com.velmor.test.syncTarget");
        dispatch::Semaphore started(0);
        dispatch::Semaphore finish(0);
        std::atomic<int> done{0};
        q.async([&] {
            started.signal();
            finish.wait(30.0);
            done = 1;
        });
        q.async([&] { done = done.load() == 1 ? 2 : -1; });
        ASSERT_TRUE(started.wait(30.0));
        struct Seen {
            int done = 0;
            bool current = false;
            std::thread::id thread;
        };
        auto syncFrom = [&] {
            Seen seen;
            q.sync([&] { seen = Seen{done.load(), q.isCurrent(), std::this_thread::get_id()}; });
            return seen;
        };
        Seen seen;
        std::thread::id caller;
        if (!c.fromWorker) {
            finish.signal(); // may come before or after the sync starts waiting
            caller = std::this_thread::get_id();
            seen = syncFrom();
        } else {
            dispatch::Semaphore back(0);
            dispatch::queue("com.velmor.test.syncCaller").async([&] {
                caller = std::this_thread::get_id();
                seen = syncFrom();
                back.signal();
            });
            finish.signal();
            ASSERT_TRUE(back.wait(30.0));
        }
        EXPECT_EQ(seen.done, 2) << "the sync ran before the queue's earlier work was done";
        EXPECT_TRUE(seen.current);
        EXPECT_EQ(seen.thread, caller);
    }
}

// When the executor ends, work not started never runs, callers waiting in a sync go ahead on their
// own thread (as does a sync that comes later), and the end waits for the job that runs.
TEST_P(DispatchRealExecutorTest, EndDropsPendingWorkAndLetsSyncCallersGoAhead)
{
    std::atomic<int> droppedRan{0};
    std::atomic<bool> syncRan{false};
    std::atomic<bool> runningFinished{false};
    std::atomic<bool> lateSyncRan{false};
    dispatch::Queue q;
    std::thread caller;
    {
        auto inner = std::make_unique<dispatch::RealExecutor>(); // hides the fixture's until it ends
        q = dispatch::queue("com.velmor.test.end");
        std::mutex mutex;
        std::condition_variable cv;
        bool release = false;
        dispatch::Semaphore started(0);
        q.async([&] {
            started.signal();
            std::unique_lock lock(mutex);
            // Let go by the sync caller, which the end lets go ahead while this job still runs.
            cv.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
            runningFinished = true;
        });
        ASSERT_TRUE(started.wait(30.0));
        q.async([&] { ++droppedRan; });
        q.asyncAfter(0.05, [&] { ++droppedRan; });
        dispatch::global().asyncAfter(0.05, [&] { ++droppedRan; });
        caller = std::thread([&] {
            q.sync([&] {
                syncRan = true;
                std::lock_guard lock(mutex);
                release = true;
                cv.notify_all();
            });
        });
        inner.reset();
    }
    caller.join();
    q.sync([&] { lateSyncRan = true; });
    EXPECT_TRUE(syncRan);
    EXPECT_TRUE(runningFinished);
    EXPECT_TRUE(lateSyncRan);
    EXPECT_EQ(droppedRan, 0);
}

INSTANTIATE_TEST_SUITE_P(Apps, DispatchRealExecutorTest, ::testing::Values(AppKind::core, AppKind::widgets),
                         [](const auto& testInfo) {
                             return std::string(testInfo.param == AppKind::core ? "CoreApplication" : "Application");
                         });

} // namespace
