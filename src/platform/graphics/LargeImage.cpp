#include "platform/graphics/LargeImage.h"

#include <sys/mman.h>

#include <cstdlib>

namespace velmor::graphics {

namespace {

constexpr size_t kLargePage = size_t(2) << 20;
// Below this, the few page faults cost less than rounding the block up to large pages.
constexpr size_t kLargePictureBytes = size_t(4) << 20;

} // namespace

QImage makeLargeImage(QSize size, QImage::Format format)
{
    if (size.isEmpty()) return QImage(size, format);
    const qsizetype bytesPerLine = pictureBytesPerLine(size.width(), format);
    const size_t bytes = size_t(bytesPerLine) * size_t(size.height());
    if (bytes < kLargePictureBytes) return QImage(size, format);
    const size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    void* block = std::aligned_alloc(kLargePage, rounded);
    if (!block) return QImage(size, format);
    madvise(block, rounded, MADV_HUGEPAGE); // a hint: without large pages it is a plain block
    return QImage(static_cast<uchar*>(block), size.width(), size.height(), bytesPerLine, format,
                  [](void* memory) { std::free(memory); }, block);
}

qsizetype pictureBytesPerLine(int width, QImage::Format format)
{
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    return ((qsizetype(width) * depth + 31) / 32) * 4;
}

} // namespace velmor::graphics
