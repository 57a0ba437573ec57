#pragma once
#include <atomic>
#include <mutex>
#include <thread>

namespace velmor {

// The window-server layer's one lock: a plain non-recursive mutex that also knows which thread holds
// it, so the operations that expect their caller to hold it (and those that take it themselves)
// can check that instead of corrupting a table or deadlocking. Usable with std::lock_guard.
class SkyLightLock {
public:
    void lock()
    {
        mutex.lock();
        owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    void unlock()
    {
        owner.store(std::thread::id(), std::memory_order_relaxed);
        mutex.unlock();
    }
    bool isHeldByCurrentThread() const
    {
        return owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

private:
    std::mutex mutex;
    std::atomic<std::thread::id> owner{};
};

} // namespace velmor
