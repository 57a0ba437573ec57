#pragma once
#include <atomic>
#include <mutex>
#include <thread>

namespace velmor::dispatch {

// A plain non-recursive mutex that also knows which thread holds it, so code that expects its caller
// to hold the lock (and code that takes it itself) can check that instead of corrupting shared state
// or deadlocking. Usable with std::lock_guard. Logical threads of the virtual-time executor are OS
// threads, so the check holds in tests too.
class OwnedMutex {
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

} // namespace velmor::dispatch
