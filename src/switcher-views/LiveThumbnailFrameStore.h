#pragma once
#include "switcher-views/LiveThumbnailFrameBox.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace velmor {

// The live thumbnail frames by window number, owned by the switcher for its whole life and handed
// unchanged to the panel view. The table is read and changed under the store's lock (any thread);
// a box's own fields belong to main.
class LiveThumbnailFrameStore {
public:
    // The window's box, made (empty) and stored first when there is none.
    std::shared_ptr<LiveThumbnailFrameBox> box(uint32_t wid);
    void removeAll();
    size_t boxCount() const;

private:
    mutable std::mutex lock;
    std::map<uint32_t, std::shared_ptr<LiveThumbnailFrameBox>> boxes;
};

} // namespace velmor
