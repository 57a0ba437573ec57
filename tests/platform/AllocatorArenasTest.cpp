#include "platform/system/AllocatorArenas.h"

#include "support/ProcessStatus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <cstdio>
#include <cstdlib>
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

// Pictures freed between pictures still alive leave holes no later allocation must fill; their pages
// leave the resident size all the same.
TEST(AllocatorArenasTest, PagesOfMemoryFreedBetweenLiveBlocksLeaveTheResidentSize)
{
    constexpr size_t kBlock = 96 * 1024; // below the size that goes to its own mapping
    std::vector<char*> blocks;
    for (int i = 0; i < 256; ++i) { // 24 MB
        blocks.push_back(static_cast<char*>(std::malloc(kBlock)));
        std::fill_n(blocks.back(), kBlock, char(i));
    }
    for (size_t i = 0; i < blocks.size(); i += 2) { // every other one: 12 MB in holes
        std::free(blocks[i]);
        blocks[i] = nullptr;
    }
    const std::optional<long long> before = processStatusKb("RssAnon");
    if (!before) GTEST_SKIP() << "no /proc/self/status here";

    system::releaseFreedAllocatorPages();

    EXPECT_LT(*processStatusKb("RssAnon"), *before - 8 * 1024);
    for (char* block : blocks) std::free(block);
}
#endif

} // namespace
} // namespace velmor::test
