#include "platform/system/AllocatorArenas.h"

#include <gtest/gtest.h>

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
#endif

} // namespace
} // namespace velmor::test
