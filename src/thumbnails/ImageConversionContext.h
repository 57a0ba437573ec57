#pragma once
#include <QImage>

#include <cstdint>
#include <optional>

namespace velmor {

// How captured frame buffers become images: without colour management and without keeping
// intermediate buffers, so a frame costs one conversion and leaves nothing cached. One for the
// whole program (shared()); made once and only read
// afterwards, so any thread may use it.
struct ImageConversionContext {
    bool colorManaged = false; // no working colour space
    bool cachesIntermediates = false;

    static const ImageConversionContext& shared();

    // The whole pixel buffer as a premultiplied BGRA picture (point size = pixel size); none when
    // the buffer is empty or in a pixel format other than 'BGRA'.
    std::optional<QImage> render(const QImage& pixelBuffer, uint32_t pixelFormat) const;
};

} // namespace velmor
