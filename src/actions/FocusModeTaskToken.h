#pragma once
#include <mutex>

namespace velmor {

// The generation that tells current focus-mode work from stale: every hot-key press of a session
// raises it, and background focus-mode work stops as soon as the generation differs from the one it
// started with. Owned by the switcher for its whole life; background work holds it shared. Any
// thread: the generation is read and changed under the token's own lock.
class FocusModeTaskToken {
public:
    // Raises the generation by one and answers the new one.
    int bumpGeneration()
    {
        std::lock_guard guard(lock);
        return ++value;
    }
    int generation() const
    {
        std::lock_guard guard(lock);
        return value;
    }
    bool isCurrent(int generation) const { return this->generation() == generation; }

private:
    mutable std::mutex lock;
    int value = 0;
};

} // namespace velmor
