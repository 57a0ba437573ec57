#pragma once
// Pictures whose memory is used again. Card pictures, card layers and the switcher panel's picture
// are made and dropped with every session in the same few sizes; a fresh block costs a page fault
// for every 4 KB on its first touch, which costs more than filling it (16 MB for a panel at 2×). A
// dropped picture's block is kept (up to a panel's and a few batches' worth) for the next picture of
// its size; blocks of several megabytes sit on memory the kernel can map in 2 MB pages.
//
// What a session drops is more than the next one takes: the start-up's pictures of a card size the
// panel no longer has, or the pictures of cards whose windows stayed unchanged.
// releaseUnusedRecycledBlocks() lets go of the blocks that waited in the pool since the previous call
// without being asked for, their pages handed back to the system (freed into the allocator's heap
// between blocks that stay, they would stay resident); what the last session took stays for the
// next. Any thread.

#include <QImage>

namespace velmor::graphics {

// A picture of `size` pixels in `format`, its pixels not yet set.
QImage makeRecycledImage(QSize size, QImage::Format format);

// The row length a QImage of that width and format has (whole 32-bit words).
qsizetype pictureBytesPerLine(int width, QImage::Format format);

// Lets go of the kept blocks no picture took since the previous call (per size: as many as never
// left the pool meanwhile, the longest kept first); the bytes let go.
size_t releaseUnusedRecycledBlocks();

} // namespace velmor::graphics
