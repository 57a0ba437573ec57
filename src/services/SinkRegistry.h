#pragma once
#include <atomic>
#include <map>
#include <mutex>

namespace velmor {

// Observers registered by token (the log's sinks, the entry trace's sinks). Callers test isEmpty()
// first, which costs one atomic load, and call a snapshot outside the lock, so a sink may add or
// remove sinks. Any thread.
template <class Sink>
class SinkRegistry {
public:
    int add(Sink sink)
    {
        std::lock_guard lock(mutex);
        const int token = nextToken++;
        sinks.emplace(token, std::move(sink));
        count.store(int(sinks.size()));
        return token;
    }
    void remove(int token)
    {
        std::lock_guard lock(mutex);
        sinks.erase(token);
        count.store(int(sinks.size()));
    }
    bool isEmpty() const { return count.load(std::memory_order_relaxed) == 0; }
    template <class... Args>
    void call(const Args&... args) const
    {
        std::map<int, Sink> copy;
        {
            std::lock_guard lock(mutex);
            copy = sinks;
        }
        for (auto& [token, sink] : copy) sink(args...);
    }

private:
    mutable std::mutex mutex;
    std::map<int, Sink> sinks;
    int nextToken = 1;
    std::atomic<int> count{0};
};

} // namespace velmor
