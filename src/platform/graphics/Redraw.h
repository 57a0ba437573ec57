#pragma once
// Drawing an image into a new bitmap of another pixel size, as a bitmap context with an
// interpolation quality does. Any thread.

#include <QImage>
#include <QSize>

#include <optional>

namespace velmor::graphics {

// none: nearest sample; medium: bilinear; high: area-averaging when shrinking (bilinear when growing).
enum class Interpolation { none, medium, high };

// The image stretched into a Format_ARGB32_Premultiplied bitmap of exactly `size` pixels; none when
// the bitmap cannot be made (an empty size, no memory) or the image is null.
std::optional<QImage> redraw(const QImage& image, QSize size, Interpolation quality);

} // namespace velmor::graphics
