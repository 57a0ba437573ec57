/*
 * Window numbers map to shared frame boxes behind one mutex, which the boxes use too. box() is the
 * one lookup that adds an entry; the others report nothing for an unknown window.
 */
#include "switcher-views/LiveThumbnailFrameStore.h"

namespace velmor {

std::shared_ptr<LiveThumbnailFrameBox> LiveThumbnailFrameStore::box(uint32_t wid)
{
    std::lock_guard guard(*lock);
    auto& slot = boxes[wid];
    if (!slot) slot = std::make_shared<LiveThumbnailFrameBox>(lock);
    return slot;
}

std::optional<QImage> LiveThumbnailFrameStore::frame(uint32_t wid) const
{
    std::lock_guard guard(*lock);
    const auto it = boxes.find(wid);
    if (it == boxes.end()) return std::nullopt;
    // Read straight from the field, since this thread already holds the mutex the box shares.
    return it->second->frame;
}

bool LiveThumbnailFrameStore::hasFrame(uint32_t wid) const
{
    std::lock_guard guard(*lock);
    const auto it = boxes.find(wid);
    return it != boxes.end() && it->second->frame.has_value();
}

void LiveThumbnailFrameStore::removeAll()
{
    std::map<uint32_t, std::shared_ptr<LiveThumbnailFrameBox>> dropped;
    {
        std::lock_guard guard(*lock);
        // The swap empties the map under the lock and leaves the boxes to be blanked after it is
        // released: setImage takes this same non-recursive mutex and would deadlock in here.
        dropped.swap(boxes);
    }
    for (const auto& [wid, box] : dropped) box->setImage(std::nullopt);
}

size_t LiveThumbnailFrameStore::boxCount() const
{
    std::lock_guard guard(*lock);
    return boxes.size();
}

std::vector<std::pair<uint32_t, std::shared_ptr<LiveThumbnailFrameBox>>> LiveThumbnailFrameStore::allBoxes() const
{
    std::lock_guard guard(*lock);
    return {boxes.begin(), boxes.end()};
}

} // namespace velmor
