#pragma once

namespace velmor {

// What the switcher holds its selected-card video through; SelectedWindowVideoStreamer is the one
// implementation.
//
// FIXME: the operations the switcher calls come with the selected-card video.
class SelectedWindowVideoStreaming {
public:
    virtual ~SelectedWindowVideoStreaming() = default;
};

} // namespace velmor
