#pragma once
#include "platform/dispatch/Dispatch.h"
#include "platform/graphics/RenderLayer.h"

#include <QImage>
#include <QRectF>
#include <QRegion>
#include <QSizeF>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace velmor {

// The content view of a close effect's panel: a stack of layers drawn bottom to top — the static
// snapshot over the card, a renderer's layer, or the layer wipe (the snapshot in a container whose
// gradient mask slides across it). Frames are in the view's own points, origin bottom left, y up.
// The wipe's mask position comes from the dispatch clock, so a picture taken at a virtual time shows
// the sweep as it stands then. Owned by the effect's token; main thread.
class SwitcherCloseEffectView : public QWidget {
public:
    explicit SwitcherCloseEffectView(const QSizeF& size, QWidget* parent = nullptr);
    ~SwitcherCloseEffectView() override;

    QSizeF boundsSize() const { return bounds; }

    // The snapshot stretched over `frame`.
    void addSnapshotLayer(const QImage& image, const QRectF& frame);
    void removeSnapshotLayer();
    bool hasSnapshotLayer() const;

    // A renderer's layer; the view redraws whenever it presents.
    void addRenderLayer(std::shared_ptr<graphics::RenderLayer> layer);
    bool hasRenderLayer() const;

    // The layer wipe: a container over `frame` showing the image under a mask that hides what lies
    // left of its edge, fades in across `band` points and shows the rest. The edge starts one band
    // left of the container.
    void addLayerWipe(const QImage& image, const QRectF& frame, double band);
    bool hasLayerWipe() const;
    // Slides the mask's edge from one band left of the container to its right edge in `duration`
    // seconds, easing in and out, and keeps it there. The view redraws at `framesPerSecond` meanwhile.
    void addWipeAnimation(double duration, double framesPerSecond);
    // The mask's left edge now, in container points; none without a layer wipe.
    std::optional<double> wipeMaskPosition() const;

    // Makes what changed show now.
    void displayIfNeeded();
    // Everything as it shows at this moment, at `scale` pixels per point.
    QImage renderImage(double scale) const;
    // What shows at this moment at least half covered, in the widget's coordinates: the pixels of
    // each layer's picture that it draws, the wipe's right of the middle of its mask's band.
    QRegion drawnOutline() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct WipeAnimation {
        double from = 0;
        double to = 0;
        dispatch::Seconds beginTime = 0;
        double duration = 0;
    };
    struct Layer {
        enum class Kind { snapshot, render, wipe };
        Kind kind = Kind::snapshot;
        QImage image;
        QRectF frame;
        std::shared_ptr<graphics::RenderLayer> renderLayer;
        double band = 0;
        std::optional<WipeAnimation> animation;
    };

    void paint(QPainter& painter) const;
    void paintWipe(QPainter& painter, const Layer& layer) const;
    double maskPosition(const Layer& layer) const;
    QRectF qtRect(const QRectF& frame) const;
    const Layer* find(Layer::Kind kind) const;

    QSizeF bounds;
    std::vector<Layer> layers;
    std::unique_ptr<dispatch::DisplayLink> animationLink;
};

} // namespace velmor
