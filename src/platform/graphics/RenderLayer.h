#pragma once
#include "platform/graphics/RenderDevice.h"

#include <QImage>
#include <QRectF>
#include <QSize>

#include <functional>
#include <memory>
#include <vector>

namespace velmor::graphics {

// A layer whose contents a render device draws: the caller asks the device for the layer's next
// drawable, draws the frame into it and presents it, and the presented picture becomes what the
// layer shows. Drawables are BGRA8 (Format_ARGB32_Premultiplied) at the frame's size times the
// contents scale; a presented drawable's memory is reused for a later one once nobody shows it any
// more. Main thread.
class RenderLayer {
public:
    std::shared_ptr<const RenderDevice> device;
    bool framebufferOnly = true;
    bool isOpaque = false;
    bool masksToBounds = false;
    double contentsScale = 1;
    QRectF frame; // points, in the view that holds the layer (origin bottom left, y up)

    // The pixel size of a drawable.
    QSize drawableSize() const;
    // The picture presented last; null before the first.
    const QImage& contents() const { return shown; }
    // How many drawables the layer has handed out (a device tells its first frame by it).
    int drawableCount() const { return handedOut; }
    // Called on main whenever presented contents replace the previous ones (the view redraws).
    std::function<void()> contentsChanged;

    // For devices: a cleared-or-not image of drawableSize() that nobody else holds, counted as
    // handed out; and the contents a presented drawable brings.
    QImage takeDrawableImage();
    void setContents(QImage picture);

private:
    QImage shown;
    std::vector<QImage> spare;
    int handedOut = 0;
};

} // namespace velmor::graphics
