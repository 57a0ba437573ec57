/*
 * Turns a BGRA frame buffer into a premultiplied 32-bit picture, or gives none when the buffer
 * cannot be converted.
 */
#include "thumbnails/ImageConversionContext.h"

#include "platform/capture/ContentService.h"

namespace velmor {

const ImageConversionContext& ImageConversionContext::shared()
{
    static const ImageConversionContext context{.colorManaged = false, .cachesIntermediates = false};
    return context;
}

std::optional<QImage> ImageConversionContext::render(const QImage& pixelBuffer, uint32_t pixelFormat) const
{
    if (pixelFormat != capture::kPixelFormatBGRA || pixelBuffer.isNull()) return std::nullopt;
    QImage image = pixelBuffer.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return std::nullopt;
    // The conversion carries the buffer's ratio over, so it is reset to make one point one pixel.
    image.setDevicePixelRatio(1.0);
    return image;
}

} // namespace velmor
