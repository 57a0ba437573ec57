#pragma once
// A picture reduced to 32×20 grey levels, 8 bits each, alpha left out: small enough to compare
// pictures cheaply and tell two of them apart. Any thread.

#include <QByteArray>
#include <QImage>

namespace velmor::graphics {

inline constexpr int kFingerprintWidth = 32;
inline constexpr int kFingerprintHeight = 20;

// 640 bytes, rows from the top; empty for a null image.
QByteArray greyFingerprint(const QImage& image);

} // namespace velmor::graphics
