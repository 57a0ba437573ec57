#pragma once

// Pictures for tests, always filled: the pixels of a new QImage are whatever the heap held, and a
// test whose picture happens to read as blank (the thumbnail cache refuses to keep those) fails now
// and then.

#include <QColor>
#include <QImage>

namespace velmor::test {

inline QImage filledPicture(int width, int height, QColor color = QColor(90, 120, 160))
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

} // namespace velmor::test
