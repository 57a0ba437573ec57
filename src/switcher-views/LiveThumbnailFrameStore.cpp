#include "switcher-views/LiveThumbnailFrameStore.h"

namespace velmor {

std::shared_ptr<LiveThumbnailFrameBox> LiveThumbnailFrameStore::box(uint32_t wid)
{
    std::lock_guard guard(lock);
    auto& slot = boxes[wid];
    if (!slot) slot = std::make_shared<LiveThumbnailFrameBox>();
    return slot;
}

void LiveThumbnailFrameStore::removeAll()
{
    std::lock_guard guard(lock);
    boxes.clear();
}

size_t LiveThumbnailFrameStore::boxCount() const
{
    std::lock_guard guard(lock);
    return boxes.size();
}

} // namespace velmor
