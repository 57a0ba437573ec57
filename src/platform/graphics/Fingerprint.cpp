/*
 * Shrinks a picture to the fixed grid, converts it to 8-bit grey and packs the rows into one byte
 * array; when the redraw yields nothing, the result is empty rather than 640 bytes.
 */
#include "platform/graphics/Fingerprint.h"

#include "platform/graphics/Redraw.h"

namespace velmor::graphics {

QByteArray greyFingerprint(const QImage& image)
{
    const std::optional<QImage> small =
        redraw(image, QSize(kFingerprintWidth, kFingerprintHeight), Interpolation::medium);
    if (!small) return {};
    const QImage grey = small->convertToFormat(QImage::Format_Grayscale8);
    QByteArray out;
    out.reserve(kFingerprintWidth * kFingerprintHeight);
    for (int y = 0; y < grey.height(); ++y)
        out.append(reinterpret_cast<const char*>(grey.constScanLine(y)), grey.width());
    return out;
}

} // namespace velmor::graphics
