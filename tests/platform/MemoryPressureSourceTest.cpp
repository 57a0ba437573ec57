/*
 * Delivers memory pressure events by hand and watches when and where the handler runs. An event is
 * filtered by the mask and then waits on the source's queue until runUntilIdle() gives it a turn,
 * so cancelling or destroying the source in between must still drop it.
 */
#include "platform/dispatch/MemoryPressureSource.h"

#include "platform/dispatch/VirtualTimeEnvironment.h"

#include <gmock/gmock.h>

namespace velmor::dispatch {
namespace {

using ::testing::ElementsAre;
using Source = MemoryPressureSource;

class MemoryPressureSourceTest : public ::testing::Test {
protected:
    std::unique_ptr<Source> watch(Source::EventSet mask)
    {
        return Source::create(mask, queue, [this](Source::EventSet events) {
            seen.push_back(events);
            // Once false it stays false, so a single call off the queue fails the test.
            onQueue = onQueue && queue.isCurrent();
        });
    }

    // Declared before the queue, so it exists when the queue is made and outlives it.
    VirtualTimeEnvironment env;
    Queue queue = dispatch::queue(QStringLiteral("test.pressure"));
    std::vector<Source::EventSet> seen;
    bool onQueue = true;
};

TEST_F(MemoryPressureSourceTest, EventsOfTheMaskArriveOnTheQueueOnALaterTurn)
{
    auto source = watch(Source::warning | Source::critical);
    EXPECT_EQ(Source::liveCount(), 1);

    Source::deliver(Source::warning);
    EXPECT_TRUE(seen.empty());
    env.runUntilIdle();
    Source::deliver(Source::normal); // not asked for
    Source::deliver(Source::critical | Source::normal);
    env.runUntilIdle();

    // The combined event arrives as critical alone: bits outside the mask are removed.
    EXPECT_THAT(seen, ElementsAre(Source::warning, Source::critical));
    EXPECT_TRUE(onQueue);
}

TEST_F(MemoryPressureSourceTest, CancelledOrDestroyedSourcesHearNothingMore)
{
    auto cancelled = watch(Source::warning);
    auto destroyed = watch(Source::warning);
    Source::deliver(Source::warning); // queued for both before either goes
    cancelled->cancel();
    destroyed.reset();
    EXPECT_EQ(Source::liveCount(), 1);
    env.runUntilIdle();
    Source::deliver(Source::warning);
    env.runUntilIdle();
    EXPECT_TRUE(seen.empty());
}

} // namespace
} // namespace velmor::dispatch
