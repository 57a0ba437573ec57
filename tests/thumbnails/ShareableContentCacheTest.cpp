// The shareable-content cache: reuse while fresh, one fetch shared by its callers, the throttled
// forced refresh, the prefetch, failures.

#include "platform/dispatch/Task.h"
#include "platform/sim/CaptureContentBackend.h"
#include "thumbnails/ShareableContentCache.h"

#include "support/SimEnvironment.h"

#include <gmock/gmock.h>

#include <mutex>

namespace velmor::test {
namespace {

using dispatch::Async;
using dispatch::Task;
using Box = ShareableContentCache::Box;

// Each test starts requests as tasks on the main queue, moves a simulated clock, then compares the
// boxes handed out and the number of capture queries recorded. The cache is the shared instance,
// and nothing answers until the test settles or advances the environment. Box identity tells reuse
// from a new fetch, while the query count tells a shared fetch from a repeated one.
class ShareableContentCacheTest : public SimTest {
protected:
    ShareableContentCache& cache = ShareableContentCache::shared();

    void SetUp() override
    {
        sim.addDisplay();
        const int32_t pid = 501;
        sim.launchApp({.pid = pid, .bundleId = QStringLiteral("com.example.mail"), .name = QStringLiteral("Mail")});
        sim.openWindow({.wid = 11, .pid = pid, .title = QStringLiteral("Inbox")});
        env.settle();
        // Cleared after the setup has settled, so the query counts in the tests start from zero.
        sim.recorder().clear();
    }

    int queries() { return sim.recorder().count(QStringLiteral("capture"), QStringLiteral("getShareableContent")); }
    // Makes a query take simulated time, so a fetch stays in flight until the test advances the
    // clock that far.
    void queryCost(double seconds)
    {
        sim.faults().add({.service = QStringLiteral("capture"), .call = QStringLiteral("getShareableContent"),
                          .cost = seconds});
    }
    Task<Box> current() { return Task<Box>::start(dispatch::main(), std::nullopt, [this] { return cache.currentShareableContent(); }); }
    Task<Box> forced() { return Task<Box>::start(dispatch::main(), std::nullopt, [this] { return cache.refreshShareableContentThrottled(); }); }
};

TEST_F(ShareableContentCacheTest, FreshAnswerIsReusedForThreeSeconds)
{
    auto first = current();
    env.settle();
    ASSERT_TRUE(first.result().has_value());
    ASSERT_NE(*first.result(), nullptr);
    EXPECT_EQ((*first.result())->content.windows.size(), 1u);
    EXPECT_EQ(queries(), 1);

    env.advance(1.0);
    auto again = current();
    env.settle();
    EXPECT_EQ(*again.result(), *first.result()) << "the same box, not a copy";
    EXPECT_EQ(queries(), 1);

    // 1.0 + 2.5 = 3.5 s after the fetch, past the three seconds, so this request queries again.
    env.advance(2.5);
    auto stale = current();
    env.settle();
    EXPECT_EQ(queries(), 2);
    EXPECT_NE(*stale.result(), *first.result());
}

TEST_F(ShareableContentCacheTest, CallersShareTheFetchInFlightAndPrefetchStartsNone)
{
    queryCost(0.5);
    auto a = current();
    env.settle();
    EXPECT_TRUE(cache.snapshot().fetchInFlight);
    auto b = current();
    {
        // The prefetch is called with the cache lock held. It finds a's fetch in flight and starts
        // none, which the count of 1 below confirms.
        std::lock_guard held(cache.cacheLock());
        cache.prefetchShareableContent();
    }
    env.advance(0.5);
    ASSERT_TRUE(a.isFinished() && b.isFinished());
    EXPECT_EQ(*a.result(), *b.result());
    EXPECT_EQ(queries(), 1);
    EXPECT_FALSE(cache.snapshot().fetchInFlight);
}

TEST_F(ShareableContentCacheTest, PrefetchUnderTheLockFetchesLaterAndSkipsWhileFresh)
{
    {
        std::lock_guard held(cache.cacheLock());
        cache.prefetchShareableContent(); // the fetch starts on a later turn, so holding the lock is safe
        EXPECT_EQ(queries(), 0);
    }
    env.settle();
    EXPECT_EQ(queries(), 1);
    EXPECT_TRUE(cache.snapshot().cached);
    {
        std::lock_guard held(cache.cacheLock());
        cache.prefetchShareableContent();
    }
    env.settle();
    EXPECT_EQ(queries(), 1);
}

TEST_F(ShareableContentCacheTest, ForcedRefreshRunsAtMostOnceInAQuarterSecond)
{
    // The last forced fetch counts as uptime 0 until the first one: the clock starts past it.
    env.advance(1.0);
    auto first = forced();
    env.settle();
    EXPECT_EQ(queries(), 1);
    ASSERT_NE(*first.result(), nullptr);

    env.advance(0.2);
    auto throttled = forced();
    env.settle();
    EXPECT_EQ(queries(), 1);
    EXPECT_EQ(*throttled.result(), *first.result());

    // 0.2 + 0.05 puts this request exactly 0.25 s after the forced fetch at uptime 1.0. The limit
    // is inclusive: a full quarter second is enough, and the new fetch is stamped 1.25.
    env.advance(0.05);
    auto allowed = forced();
    env.settle();
    EXPECT_EQ(queries(), 2);
    EXPECT_NE(*allowed.result(), *first.result());
    EXPECT_DOUBLE_EQ(cache.snapshot().lastForcedFetch, 1.25);
}

TEST_F(ShareableContentCacheTest, FailedQueryKeepsTheOldAnswer)
{
    auto first = current();
    env.settle();
    const Box kept = *first.result();
    ASSERT_NE(kept, nullptr);

    // Without the screen recording permission the queries fail. Four seconds later the kept box is
    // stale too, so the plain request cannot be answered from it.
    sim.setScreenRecording(false);
    env.advance(4.0);
    auto failed = current();
    auto failedForced = forced();
    env.settle();
    EXPECT_EQ(*failed.result(), nullptr);
    EXPECT_EQ(*failedForced.result(), nullptr);
    // One good query before the permission went, and two failed ones after it.
    EXPECT_EQ(queries(), 3);
    const ShareableContentCache::Snapshot s = cache.snapshot();
    EXPECT_TRUE(s.cached);
    EXPECT_EQ(s.windows, 1);
    // A throttled refresh right after hands out the old box, whatever its age.
    auto old = forced();
    // A new query would fail and give null, so getting the kept box shows that the failed forced
    // refresh also started the quarter second.
    env.settle();
    EXPECT_EQ(*old.result(), kept);
}

} // namespace
} // namespace velmor::test
