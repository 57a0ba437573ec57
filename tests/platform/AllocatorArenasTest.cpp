#include "platform/system/AllocatorArenas.h"

#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "support/ProcessStatus.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velmor::test {
namespace {

#if defined(__GLIBC__)
// The allocator's arenas now, as its own report lists them.
int arenaCount()
{
    char* text = nullptr;
    size_t size = 0;
    FILE* report = open_memstream(&text, &size);
    if (!report) return -1;
    malloc_info(0, report);
    std::fclose(report);
    int count = 0;
    for (std::string::size_type at = 0; (at = std::string(text, size).find("<heap nr=", at)) != std::string::npos; ++at) ++count;
    std::free(text);
    return count;
}

// Threads that all hold memory at once, as the capture and decode pools do during a session,
// find the arenas there are instead of making one each.
TEST(AllocatorArenasTest, ThreadsAllocatingAtOnceShareTheCappedArenas)
{
    if (std::getenv("MALLOC_ARENA_MAX")) GTEST_SKIP() << "MALLOC_ARENA_MAX sets the cap of this run";
    ASSERT_TRUE(system::limitAllocatorArenas());
    const int before = arenaCount();
    ASSERT_GE(before, 1);

    constexpr int kThreads = 12;
    std::barrier allHolding(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&] {
            void* picture = std::malloc(64 * 1024); // below the size that goes to its own mapping
            allHolding.arrive_and_wait();
            std::free(picture);
        });
    for (std::thread& thread : threads) thread.join();

    EXPECT_LE(arenaCount(), std::max(before, system::kAllocatorArenas));
}

// A session frees its pictures in between ones that stay, where the allocator cannot shrink its
// heap; the trim after the session hands those pages back, and not before its delay.
TEST(AllocatorArenasTest, PagesFreedBetweenKeptBlocksGoBackAfterTheTrimDelay)
{
    dispatch::VirtualTimeEnvironment env;
    constexpr size_t kBlock = 64 * 1024; // below the size that goes to its own mapping
    constexpr int kBlocks = 256;
    std::vector<void*> freed, kept;
    for (int i = 0; i < kBlocks; ++i) {
        freed.push_back(std::malloc(kBlock));
        std::memset(freed.back(), 1, kBlock);
        kept.push_back(std::malloc(32));
    }
    for (void* block : freed) std::free(block);
    const std::optional<long long> before = processStatusKb("RssAnon");
    if (!before) GTEST_SKIP() << "no /proc/self/status here";

    system::trimAllocatorSoon();
    env.runUntilIdle();
    const long long waiting = *processStatusKb("RssAnon");
    env.fastForwardBy(system::kAllocatorTrimDelay);
    const long long after = *processStatusKb("RssAnon");

    EXPECT_GT(waiting, *before - 1024);
    EXPECT_LT(after, *before - 8 * 1024); // most of the 16 MB freed
    for (void* block : kept) std::free(block);
}
#endif

} // namespace
} // namespace velmor::test
