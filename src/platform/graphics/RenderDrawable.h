#pragma once
#include <QImage>

#include <memory>

namespace velmor::graphics {

class RenderLayer;

// One frame's target: a picture of the layer's drawable size that the caller fills completely (its
// previous contents are undefined) and then presents.
struct RenderDrawable {
    QImage texture;
    std::weak_ptr<RenderLayer> layer;
};

} // namespace velmor::graphics
