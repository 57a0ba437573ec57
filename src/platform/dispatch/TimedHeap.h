#pragma once
// A min-heap of queued entries by (due time, sequence number): due order, FIFO among equal times.
// Entry needs `due` and `seq` members and a default constructor. The heap itself holds only small
// keys; entries stay put in their slots, so a million pending jobs sift through 24-byte keys instead of
// moving closures around (the virtual-time benchmark schedules that many).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace velmor::dispatch {

template <class Entry, unsigned ChunkBits = 8>
class TimedHeap {
public:
    bool empty() const { return keys.empty(); }
    std::size_t size() const { return keys.size(); }
    const Entry& top() const { return at(keys.front().slot); }

    void push(Entry entry)
    {
        std::uint32_t slot = 0;
        if (freeStored.empty()) {
            slot = used++;
            if ((slot >> kChunkBits) >= chunks.size())
                chunks.push_back(std::make_unique<Entry[]>(kChunkSize));
        } else {
            slot = freeStored.back();
            freeStored.pop_back();
        }
        Entry& added = at(slot);
        added = std::move(entry);
        keys.push_back(Key{added.due, added.seq, slot});
        std::push_heap(keys.begin(), keys.end(), later);
    }

    Entry pop()
    {
        std::pop_heap(keys.begin(), keys.end(), later);
        const std::uint32_t slot = keys.back().slot;
        keys.pop_back();
        Entry entry = std::exchange(at(slot), Entry{});
        if (keys.empty()) {
            used = 0; // chunks stay allocated for the next burst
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
            all.push_back(std::exchange(at(key.slot), Entry{}));
        keys.clear();
        used = 0;
        freeStored.clear();
        return all;
    }

    template <class F>
    void forEach(F&& f) const
    {
        for (const Key& key : keys)
            f(at(key.slot));
    }

private:
    using Time = decltype(Entry::due);
    struct Key {
        Time due;
        std::uint64_t seq;
        std::uint32_t slot;
    };
    static bool later(const Key& a, const Key& b) { return a.due != b.due ? a.due > b.due : a.seq > b.seq; }

    // Entries live in chunks that never move (a deque's 512-byte blocks cost an allocation per
    // handful of entries). A heap that rarely holds more than a few entries takes small chunks: the
    // first chunk stays allocated, and there may be one heap per serial queue.
    static constexpr std::uint32_t kChunkBits = ChunkBits;
    static constexpr std::uint32_t kChunkSize = 1u << kChunkBits;
    Entry& at(std::uint32_t slot) { return chunks[slot >> kChunkBits][slot & (kChunkSize - 1)]; }
    const Entry& at(std::uint32_t slot) const { return chunks[slot >> kChunkBits][slot & (kChunkSize - 1)]; }

    std::vector<Key> keys;
    std::vector<std::unique_ptr<Entry[]>> chunks;
    std::uint32_t used = 0; // slots handed out so far, free ones included
    std::vector<std::uint32_t> freeStored;
};

} // namespace velmor::dispatch
