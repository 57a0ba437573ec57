#pragma once
// Pictures whose memory is used again. Card pictures, card layers and the switcher panel's picture
// are made and dropped with every session in the same few sizes; a fresh block costs a page fault
// for every 4 KB on its first touch, which costs more than filling it (16 MB for a panel at 2×). A
// dropped picture's block is kept (up to a panel's and a few batches' worth) for the next picture of
// its size; blocks of several megabytes sit on memory the kernel can map in 2 MB pages. Any thread.

#include <QImage>

namespace velmor::graphics {

// A picture of `size` pixels in `format`, its pixels not yet set.
QImage makeRecycledImage(QSize size, QImage::Format format);

// The row length a QImage of that width and format has (whole 32-bit words).
qsizetype pictureBytesPerLine(int width, QImage::Format format);

} // namespace velmor::graphics
