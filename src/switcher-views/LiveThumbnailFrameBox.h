#pragma once
#include <QImage>

#include <optional>

namespace velmor {

// The latest live frame of one window, shared by the live refresh that writes it and the card that
// shows it. Main thread.
//
// FIXME: the card view observes the image once the panel views exist.
class LiveThumbnailFrameBox {
public:
    std::optional<QImage> image; // none until the first frame, and after the store is cleared
    bool sourceFadeClaimed = false;
};

} // namespace velmor
