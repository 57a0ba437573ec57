#pragma once
// Pictures whose memory is used again. Card pictures are made and dropped in batches of the same few
// sizes; a fresh block of a few hundred kilobytes costs a page fault for every 4 KB on its first
// touch, which costs more than filling it. A dropped picture's block is kept (up to a few
// megabytes) for the next picture of its size. Any thread.

#include <QImage>

namespace velmor::graphics {

// A picture of `size` pixels in `format`, its pixels not yet set.
QImage makeRecycledImage(QSize size, QImage::Format format);

} // namespace velmor::graphics
