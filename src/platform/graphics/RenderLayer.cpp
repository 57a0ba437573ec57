#include "platform/graphics/RenderLayer.h"

#include <cmath>

namespace velmor::graphics {

QSize RenderLayer::drawableSize() const
{
    return QSize(int(std::lround(frame.width() * contentsScale)), int(std::lround(frame.height() * contentsScale)));
}

QImage RenderLayer::takeDrawableImage()
{
    ++handedOut;
    const QSize size = drawableSize();
    for (auto it = spare.begin(); it != spare.end(); ++it) {
        // A picture a view still holds a copy of is not written over; it stays with its holder.
        if (it->size() != size || !it->isDetached()) continue;
        QImage image = std::move(*it);
        spare.erase(it);
        return image;
    }
    return QImage(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
}

void RenderLayer::setContents(QImage picture)
{
    if (!shown.isNull()) {
        spare.push_back(std::move(shown));
        if (spare.size() > 2) spare.erase(spare.begin());
    }
    shown = std::move(picture);
    if (contentsChanged) contentsChanged();
}

} // namespace velmor::graphics
