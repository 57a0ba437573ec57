#pragma once
// Frames laid out left to right, placed in a view of either direction.

#include <QRectF>
#include <Qt>

namespace velmor {

// A frame laid out left to right, where it stands in a view `width` wide in `direction`: mirrored
// about the view's middle when that runs right to left.
inline QRectF inDirection(const QRectF& frame, double width, Qt::LayoutDirection direction)
{
    if (direction != Qt::RightToLeft) return frame;
    return {width - frame.right(), frame.top(), frame.width(), frame.height()};
}

} // namespace velmor
