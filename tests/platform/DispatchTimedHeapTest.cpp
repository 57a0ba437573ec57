#include "platform/dispatch/TimedHeap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Entry {
    double due = 0;
    std::uint64_t seq = 0;
    std::string name;
};

// Entries come out by due time, first in first out among equal times, across chunks and through
// slots freed and handed out again: with chunks of four, a burst of thirteen spans four chunks, and
// pops between pushes put later entries into earlier chunks' freed slots.
TEST(DispatchTimedHeapTest, EntriesComeOutInDueOrderAcrossSmallChunksAndReusedSlots)
{
    velmor::dispatch::TimedHeap<Entry, 2> heap;
    std::uint64_t seq = 0;
    const auto push = [&](double due, std::string name) { heap.push(Entry{due, seq++, std::move(name)}); };
    const auto popNames = [&](std::size_t count) {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < count && !heap.empty(); ++i)
            names.push_back(heap.pop().name);
        return names;
    };

    for (const auto& [due, name] : std::vector<std::pair<double, std::string>>{
             {5, "e1"}, {1, "a1"}, {3, "c1"}, {1, "a2"}, {9, "i1"}, {2, "b1"}, {5, "e2"},
             {7, "g1"}, {3, "c2"}, {8, "h1"}, {1, "a3"}, {6, "f1"}, {4, "d1"}})
        push(due, name);
    EXPECT_EQ(heap.size(), 13u);
    EXPECT_EQ(popNames(5), (std::vector<std::string>{"a1", "a2", "a3", "b1", "c1"}));

    // Five freed slots, all in the first two chunks, take these.
    push(0, "z1");
    push(3, "c3");
    push(5, "e3");
    push(10, "j1");
    push(0, "z2");
    push(11, "k1"); // past the slots handed out so far
    EXPECT_EQ(popNames(100), (std::vector<std::string>{"z1", "z2", "c2", "c3", "d1", "e1", "e2", "e3", "f1",
                                                       "g1", "h1", "i1", "j1", "k1"}));
    EXPECT_TRUE(heap.empty());

    // Emptied, it starts over from the first slot with its chunks kept.
    push(2, "b2");
    push(1, "a4");
    EXPECT_EQ(popNames(100), (std::vector<std::string>{"a4", "b2"}));
}

} // namespace
