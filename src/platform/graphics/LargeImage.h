#pragma once
// Pictures of many megabytes (a full-screen backdrop or panel at 2×) on memory the kernel can map in
// 2 MB pages. A fresh 4 KB-paged picture of 60 MB takes some 15 000 page faults on first touch,
// which costs far more than drawing it; in large pages it takes a few dozen.

#include <QImage>

namespace velmor::graphics {

// A picture of `size` pixels in `format`, its pixels not yet set. Small pictures are plain QImages.
QImage makeLargeImage(QSize size, QImage::Format format);

// The row length a QImage of that width and format has (whole 32-bit words).
qsizetype pictureBytesPerLine(int width, QImage::Format format);

} // namespace velmor::graphics
