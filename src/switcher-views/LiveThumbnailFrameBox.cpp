/*
 * Keeps the latest frame under a mutex, which boxes can share through the second constructor, and
 * calls the observers after each new frame is set.
 */
#include "switcher-views/LiveThumbnailFrameBox.h"

#include <vector>

namespace velmor {

LiveThumbnailFrameBox::LiveThumbnailFrameBox() : LiveThumbnailFrameBox(std::make_shared<std::mutex>()) {}

LiveThumbnailFrameBox::LiveThumbnailFrameBox(std::shared_ptr<std::mutex> storeLock)
    : lock(std::move(storeLock)), observers(std::make_shared<std::map<int, std::function<void()>>>())
{
}

std::optional<QImage> LiveThumbnailFrameBox::image() const
{
    std::lock_guard guard(*lock);
    return frame;
}

void LiveThumbnailFrameBox::setImage(std::optional<QImage> image)
{
    {
        std::lock_guard guard(*lock);
        // The lock ends with this block, before the observers run, so one can call image() without
        // deadlocking on the mutex.
        frame = std::move(image);
    }
    // A copy: an observer may end its own or another observation.
    std::vector<std::function<void()>> calls;
    calls.reserve(observers->size());
    // An observation ended during this round is still called once from the copy.
    for (const auto& [token, changed] : *observers) calls.push_back(changed);
    for (const auto& changed : calls) changed();
}

LiveThumbnailFrameBox::Observation LiveThumbnailFrameBox::observe(std::function<void()> changed)
{
    // Tokens only count up, so a later observer doesn't take over an ended one's entry.
    const int token = nextToken++;
    (*observers)[token] = std::move(changed);
    return Observation(observers, token);
}

} // namespace velmor
