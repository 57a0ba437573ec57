#pragma once
// A min-heap of queued entries by (due time, sequence number): due order, FIFO among equal times.
// Entry needs `due` and `seq` members and a default constructor. The heap itself holds only small
// keys; entries stay put in their slots, so a million pending jobs sift through 24-byte keys instead of
// moving closures around (the virtual-time benchmark schedules that many).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace velmor::dispatch {

template <class Entry>
class TimedHeap {
public:
    bool empty() const { return keys.empty(); }
    std::size_t size() const { return keys.size(); }
    const Entry& top() const { return stored[keys.front().slot]; }

    void push(Entry entry)
    {
        std::uint32_t slot = 0;
        if (freeStored.empty()) {
            slot = static_cast<std::uint32_t>(stored.size());
            stored.push_back(std::move(entry));
        } else {
            slot = freeStored.back();
            freeStored.pop_back();
            stored[slot] = std::move(entry);
        }
        const Entry& added = stored[slot];
        keys.push_back(Key{added.due, added.seq, slot});
        std::push_heap(keys.begin(), keys.end(), later);
    }

    Entry pop()
    {
        std::pop_heap(keys.begin(), keys.end(), later);
        const std::uint32_t slot = keys.back().slot;
        keys.pop_back();
        Entry entry = std::exchange(stored[slot], Entry{});
        if (keys.empty()) {
            stored.clear();
            freeStored.clear();
        } else {
            freeStored.push_back(slot);
        }
        return entry;
    }

    // Every entry, in no particular order (the heap is left empty).
    std::vector<Entry> takeAll()
    {
        std::vector<Entry> all;
        all.reserve(keys.size());
        for (const Key& key : keys)
            all.push_back(std::move(stored[key.slot]));
        keys.clear();
        stored.clear();
        freeStored.clear();
        return all;
    }

    template <class F>
    void forEach(F&& f) const
    {
        for (const Key& key : keys)
            f(stored[key.slot]);
    }

private:
    using Time = decltype(Entry::due);
    struct Key {
        Time due;
        std::uint64_t seq;
        std::uint32_t slot;
    };
    static bool later(const Key& a, const Key& b) { return a.due != b.due ? a.due > b.due : a.seq > b.seq; }

    std::vector<Key> keys;
    std::deque<Entry> stored;
    std::vector<std::uint32_t> freeStored;
};

} // namespace velmor::dispatch
