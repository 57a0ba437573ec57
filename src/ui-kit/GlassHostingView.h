#pragma once
#include "ui-kit/HostingView.h"
#include "ui-kit/PaintScale.h"
#include "ui-kit/TintAwareVisualEffectView.h"

#include <QImage>

namespace velmor {

// The hosting view of a frosted glass's content: clipped, with a smooth edge, to the rounded shape
// of the glass it lies in. Main thread.
template <class Content>
class GlassHostingView : public HostingView<Content> {
public:
    using HostingView<Content>::HostingView;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QSizeF size(this->size());
        const std::optional<QPainterPath> shape = TintAwareVisualEffectView::enclosingGlassShape(*this);
        if (!shape) {
            this->rootView().paint(painter, size);
            return;
        }
        // The content is drawn on a layer whose pixels outside the shape are then cleared.
        const double scale = paintScale(painter);
        QImage layer((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(scale);
        layer.fill(Qt::transparent);
        {
            QPainter content(&layer);
            content.setRenderHint(QPainter::Antialiasing);
            this->rootView().paint(content, size);
            QPainterPath outside;
            outside.addRect(QRectF(QPointF(0, 0), size));
            content.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            content.fillPath(outside.subtracted(*shape), Qt::black);
        }
        painter.drawImage(QPointF(0, 0), layer);
    }
};

} // namespace velmor
