#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RealExecutor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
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
// so a due time the loop's timer was not set for would hang until the time-out.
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
        ASSERT_EQ(loop.exec(), 0) << "delayed work never ran";
        const std::vector<int> expected = c.firstDelay < c.secondDelay ? std::vector<int>{1, 2} : std::vector<int>{2, 1};
        EXPECT_EQ(order, expected);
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
    };
    for (const Case c : {Case{"queued behind the modal job", false}, Case{"posted by a worker", true}}) {
        SCOPED_TRACE(c.name);
        bool ran = false;
        bool ranInsideModal = false;
        bool modalEnded = false;
        dispatch::main().async([&] {
            // A modal dialog or menu runs a nested event loop inside this job.
            QEventLoop modal;
            if (c.viaWorker)
                dispatch::queue("worker").async([&] { dispatch::main().async([&] { ran = true; }); });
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
        if (!c.viaWorker)
            dispatch::main().async([&] { ran = true; });
        ASSERT_TRUE(runUntil([&] { return modalEnded; }));
        EXPECT_TRUE(ranInsideModal);
    }
}

INSTANTIATE_TEST_SUITE_P(Apps, DispatchRealExecutorTest, ::testing::Values(AppKind::core, AppKind::widgets),
                         [](const auto& testInfo) {
                             return std::string(testInfo.param == AppKind::core ? "CoreApplication" : "Application");
                         });

} // namespace
