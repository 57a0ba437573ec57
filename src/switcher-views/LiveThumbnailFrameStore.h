#pragma once
#include "switcher-views/LiveThumbnailFrameBox.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace velmor {

// The live thumbnail frames by window number, owned by the switcher for its whole life. A box, once
// made for a window, stays the same object until the store is cleared, so a card observing it keeps
// receiving that window's frames; boxes are never removed one at a time (the store is cleared when
// live thumbnails stop, at every session close and page preload). Any thread.
class LiveThumbnailFrameStore {
public:
    // The window's box, made (empty, unclaimed) and stored first when there is none.
    std::shared_ptr<LiveThumbnailFrameBox> box(uint32_t wid);
    // The window's latest frame; none without a box or a frame. Never makes a box.
    std::optional<QImage> frame(uint32_t wid) const;
    bool hasFrame(uint32_t wid) const;
    // Drops every box and then, outside the lock, empties each dropped box's image, so cards still
    // observing one fall back to their static thumbnail. Old boxes keep their claimed flags.
    void removeAll();

    size_t boxCount() const;
    // Every box by window number, for dumps.
    std::vector<std::pair<uint32_t, std::shared_ptr<LiveThumbnailFrameBox>>> allBoxes() const;

private:
    // Shared with the boxes, whose image writes take it too.
    const std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
    std::map<uint32_t, std::shared_ptr<LiveThumbnailFrameBox>> boxes;
};

} // namespace velmor
