#pragma once
#include <QImage>

#include <cstddef>
#include <cstdint>

namespace velmor::x11 {

// The pixels of a drawable as the server sends them (Z-pixmap, 32 bits per pixel, rows of
// width × 4 bytes without padding, in our byte order) as an image whose every byte is true. A
// window of depth 32 has an alpha channel of its own (premultiplied, as Render composites it) and
// keeps it. Any other depth leaves the fourth byte undefined (Xvfb sends 0): it becomes 0xFF, since
// every drawing and scaling path reads that byte as alpha and would otherwise make the picture
// clear. Null when `length` holds fewer bytes than the size needs. Any thread.
QImage serverImage(const uchar* pixels, size_t length, int width, int height, uint8_t depth);

} // namespace velmor::x11
