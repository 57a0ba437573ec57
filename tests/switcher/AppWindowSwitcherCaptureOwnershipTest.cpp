// Capture ownership: static claims wait for live holders, the live refresh never waits, batches
// claim all or nothing, cancelled waiters give their claim back, stale tokens release nothing, and
// a wait that passes its limit gives up.

#include "switcher/AppWindowSwitcher.h"
#include "switcher/ThumbnailCapture.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Task.h"
#include "support/SimEnvironment.h"
#include "thumbnails/SwitcherCaptureTrace.h"

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

using dispatch::Async;
using dispatch::Task;
using Kind = ThumbnailCapture::CaptureOwnerKind;
using Claims = std::vector<std::pair<uint32_t, QUuid>>;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives the ownership rules of the shared switcher's ThumbnailCapture. The helpers only start
// tasks on the main queue; their bodies run when a test settles or advances the environment. That
// lets a test look at the owners and waiters between a release and the moment a waiter resumes.
class CaptureOwnershipTest : public SimTest {
protected:
    AppWindowSwitcher& s = AppWindowSwitcher::shared();

    Task<std::optional<QUuid>> staticCapture(uint32_t wid)
    {
        return Task<std::optional<QUuid>>::start(dispatch::main(), std::nullopt,
                                                 [this, wid] { return s.thumbnailCapture().acquireStaticCaptureOwnership(wid); });
    }
    // The list is captured by value because the body runs after this call has returned.
    Task<std::optional<Claims>> batch(std::vector<uint32_t> wids)
    {
        return Task<std::optional<Claims>>::start(dispatch::main(), std::nullopt,
                                                  [this, wids] { return s.thumbnailCapture().acquireStaticCaptureOwnerships(wids); });
    }
    // Map iteration gives the window numbers in ascending order, so the result can be compared
    // with a fixed list.
    static std::vector<uint32_t> widsOf(const std::map<uint32_t, QUuid>& owners)
    {
        std::vector<uint32_t> out;
        for (const auto& [wid, token] : owners)
            out.push_back(wid);
        return out;
    }
};

TEST_F(CaptureOwnershipTest, StaticCaptureOfALiveHeldWindowClaimsAtOnceAndWaits)
{
    const std::optional<QUuid> live = s.thumbnailCapture().tryAcquireLiveCaptureOwnership(7);
    ASSERT_TRUE(live);
    auto capture = staticCapture(7);
    env.settle();
    EXPECT_FALSE(capture.isFinished());
    ASSERT_TRUE(s.thumbnailCapture().staticOwners().contains(7)) << "claimed before waiting";
    EXPECT_EQ(s.thumbnailCapture().ownershipWaiters().at(7).size(), 1u);

    s.thumbnailCapture().releaseThumbnailCaptureOwnership(7, *live, Kind::live);
    // Checked before the environment settles: the live claim is gone and the waiter has not
    // resumed yet, so it is the static claim made earlier that keeps a new live capture out.
    EXPECT_FALSE(s.thumbnailCapture().tryAcquireLiveCaptureOwnership(7)) << "the live tick is refused while the static capture waits";
    env.settle();
    ASSERT_TRUE(capture.isFinished());
    EXPECT_EQ(*capture.result(), s.thumbnailCapture().staticOwners().at(7));
    EXPECT_FALSE(s.thumbnailCapture().ownershipWaiters().contains(7));
}

TEST_F(CaptureOwnershipTest, TwoStaticCapturesOfOneWindowQueue)
{
    // Both tasks are started before either runs. The first finds window 8 free and finishes, and
    // the second has to wait for that claim to be released.
    auto first = staticCapture(8);
    auto second = staticCapture(8);
    env.settle();
    ASSERT_TRUE(first.isFinished());
    EXPECT_FALSE(second.isFinished());
    s.thumbnailCapture().releaseThumbnailCaptureOwnership(8, **first.result(), Kind::staticCapture);
    env.settle();
    ASSERT_TRUE(second.isFinished());
    ASSERT_TRUE(second.result()->has_value());
    // Each claim gets a fresh token, so a late release with the first token cannot free the second
    // capture's claim.
    EXPECT_NE(**second.result(), **first.result());
}

TEST_F(CaptureOwnershipTest, BatchClaimsNothingUntilItsBusyWindowIsReleasedThenAll)
{
    // Only window 2 is busy. Windows 1 and 3 are free, yet the batch must not hold them while it
    // waits, unlike a single static capture, which claims its window first.
    const QUuid live = *s.thumbnailCapture().tryAcquireLiveCaptureOwnership(2);
    auto claims = batch({1, 2, 3});
    env.settle();
    EXPECT_FALSE(claims.isFinished());
    EXPECT_THAT(widsOf(s.thumbnailCapture().staticOwners()), IsEmpty());
    s.thumbnailCapture().releaseThumbnailCaptureOwnership(2, live, Kind::live);
    env.settle();
    ASSERT_TRUE(claims.isFinished());
    ASSERT_TRUE(claims.result()->has_value());
    const Claims got = **claims.result();
    ASSERT_EQ(got.size(), 3u);
    // The claims come back in the order the windows were asked for.
    EXPECT_EQ(got[0].first, 1u);
    EXPECT_EQ(got[2].first, 3u);
    EXPECT_THAT(widsOf(s.thumbnailCapture().staticOwners()), ElementsAre(1, 2, 3));

    auto empty = batch({});
    env.settle();
    // An empty batch succeeds with an empty list, which is distinct from the empty optional that
    // means no claim was obtained.
    EXPECT_THAT(**empty.result(), IsEmpty());
}

TEST_F(CaptureOwnershipTest, CancelledWaiterWakesAtTheNextReleaseAndGivesItsClaimBack)
{
    const QUuid live = *s.thumbnailCapture().tryAcquireLiveCaptureOwnership(5);
    auto capture = staticCapture(5);
    env.settle();
    capture.cancel();
    env.settle();
    EXPECT_FALSE(capture.isFinished()) << "a cancel does not end the wait";
    EXPECT_TRUE(s.thumbnailCapture().staticOwners().contains(5));
    s.thumbnailCapture().releaseThumbnailCaptureOwnership(5, live, Kind::live);
    env.settle();
    ASSERT_TRUE(capture.isFinished());
    // The release wakes the waiter, which notices the cancel, drops the claim it had made before
    // waiting and returns nothing. Without that step window 5 would stay owned with nobody left to
    // release it.
    EXPECT_EQ(*capture.result(), std::nullopt);
    EXPECT_FALSE(s.thumbnailCapture().isThumbnailCaptureOwned(5));

    // A task cancelled before it asks claims nothing at all.
    auto early = batch({5});
    early.cancel();
    env.settle();
    EXPECT_EQ(*early.result(), std::nullopt);
    EXPECT_FALSE(s.thumbnailCapture().isThumbnailCaptureOwned(5));
}

TEST_F(CaptureOwnershipTest, StaleTokensReleaseNothing)
{
    const QUuid live = *s.thumbnailCapture().tryAcquireLiveCaptureOwnership(9);
    // A release must match both token and kind. The first call has the right kind with a foreign
    // token, the second the right token with the wrong kind, and neither may free the window.
    s.thumbnailCapture().releaseThumbnailCaptureOwnership(9, QUuid::createUuid(), Kind::live);
    s.thumbnailCapture().releaseThumbnailCaptureOwnership(9, live, Kind::staticCapture);
    EXPECT_TRUE(s.thumbnailCapture().liveOwners().contains(9));
    EXPECT_FALSE(s.thumbnailCapture().tryAcquireLiveCaptureOwnership(9));
    s.thumbnailCapture().releaseThumbnailCaptureOwnership(9, live, Kind::live);
    EXPECT_FALSE(s.thumbnailCapture().isThumbnailCaptureOwned(9));
}

TEST_F(CaptureOwnershipTest, WaitThatNeverEndsGivesUpAfterTenSecondsOnce)
{
    // Collects the trace events, so that each wait that gives up can be counted once.
    std::vector<platform::ValueDict> timeouts;
    SwitcherCaptureTrace::shared().setSink([&](const QString& event, const platform::ValueDict& fields) {
        if (event == QStringLiteral("ownershipTimeout")) timeouts.push_back(fields);
    });
    // A live capture that never returns.
    s.thumbnailCapture().tryAcquireLiveCaptureOwnership(4);
    auto single = staticCapture(4);
    env.advance(5.0);
    // Starts five seconds after the single capture, so the two limits fall at 10 and 15 seconds.
    auto group = batch({3, 4});
    // Brings the clock to 9.999 seconds, just short of the single capture's limit; the next step
    // of 0.001 reaches it exactly.
    env.advance(4.999);
    EXPECT_FALSE(single.isFinished());
    env.advance(0.001);
    ASSERT_TRUE(single.isFinished());
    EXPECT_EQ(*single.result(), std::nullopt);
    EXPECT_FALSE(s.thumbnailCapture().staticOwners().contains(4)) << "its own claim given back";
    EXPECT_FALSE(group.isFinished()) << "the batch's own ten seconds run from its first wait";
    // The single capture's release of its claim woke the batch, which waits on.
    env.advance(5.0);
    // The batch ends at 15 seconds, ten after its first wait. Being woken at 10 seconds did not
    // restart its limit, or it would still be waiting here.
    ASSERT_TRUE(group.isFinished());
    EXPECT_EQ(*group.result(), std::nullopt);
    EXPECT_FALSE(s.thumbnailCapture().isThumbnailCaptureOwned(3));
    // Giving up takes nothing from the live holder, which keeps window 4.
    EXPECT_TRUE(s.thumbnailCapture().liveOwners().contains(4));
    // One line from the single capture and one from the batch. The batch names 4, the window that
    // blocked it, and not 3, which was free.
    EXPECT_EQ(env.log.matching(QStringLiteral("[AppWindowSwitcher] 等待缩略图抓取所有权超时 wid=4")).size(), 2);
    EXPECT_EQ(timeouts.size(), 2u);
    EXPECT_FALSE(s.thumbnailCapture().ownershipWaiters().contains(4)) << "timed-out waiters leave the list";
}

} // namespace
} // namespace velmor::test
