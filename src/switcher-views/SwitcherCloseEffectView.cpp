/*
 * Paints a stack of layers in the order they were added: the snapshot, the renderer's output or a
 * wipe made with QPainter. Layer frames count y upwards from the bottom, and qtRect turns them
 * over for Qt. The wipe's position is not stored but worked out from the clock whenever it is
 * needed, so the display link only has to ask for repaints. The outline handed to the screens code
 * is built from the same layers and the same mask position.
 */
#include "switcher-views/SwitcherCloseEffectView.h"

#include "platform/screens/DrawnOutline.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

// The ease-in-ease-out timing curve, a cubic Bézier through (0, 0), (0.42, 0), (0.58, 1), (1, 1):
// the curve's x is solved for the time and its y is the progress.
double easeInEaseOut(double t)
{
    constexpr double x1 = 0.42, y1 = 0, x2 = 0.58, y2 = 1;
    auto bezier = [](double s, double p1, double p2) {
        const double u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    // Holds the progress at 0 before the beginning and at 1 for a frame that comes late.
    t = std::clamp(t, 0.0, 1.0);
    double lo = 0, hi = 1, s = t;
    // The curve's x rises steadily with s, so halving the interval finds it; 40 rounds narrow it
    // to about 1e-12. A time of 0.25 gives a progress of about 0.13, and 0.5 gives 0.5.
    for (int i = 0; i < 40; ++i) {
        s = (lo + hi) / 2;
        if (bezier(s, x1, x2) < t) lo = s;
        else hi = s;
    }
    return bezier(s, y1, y2);
}

} // namespace

SwitcherCloseEffectView::SwitcherCloseEffectView(const QSizeF& size, QWidget* parent) : QWidget(parent), bounds(size)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Rounded up so that a fractional size loses no edge; `bounds` keeps the exact size for the
    // geometry.
    resize(int(std::ceil(size.width())), int(std::ceil(size.height())));
    screens::setDrawnOutline(*this, [this] { return drawnOutline(); });
}

SwitcherCloseEffectView::~SwitcherCloseEffectView()
{
    // A renderer may outlive its view (a frame already queued); its layer must not call back here.
    for (Layer& layer : layers)
        if (layer.renderLayer) layer.renderLayer->contentsChanged = nullptr;
}

QRectF SwitcherCloseEffectView::qtRect(const QRectF& f) const
{
    // In a view 380 high, a layer at y 150 and 200 high lands 380 - 150 - 200 = 30 below the top.
    return QRectF(f.x(), bounds.height() - f.y() - f.height(), f.width(), f.height());
}

const SwitcherCloseEffectView::Layer* SwitcherCloseEffectView::find(Layer::Kind kind) const
{
    for (const Layer& layer : layers)
        if (layer.kind == kind) return &layer;
    return nullptr;
}

void SwitcherCloseEffectView::addSnapshotLayer(const QImage& image, const QRectF& frame)
{
    Layer layer;
    layer.kind = Layer::Kind::snapshot;
    layer.image = image;
    layer.frame = frame;
    layers.push_back(std::move(layer));
    update();
}

void SwitcherCloseEffectView::removeSnapshotLayer()
{
    std::erase_if(layers, [](const Layer& l) { return l.kind == Layer::Kind::snapshot; });
    update();
}

bool SwitcherCloseEffectView::hasSnapshotLayer() const { return find(Layer::Kind::snapshot) != nullptr; }

void SwitcherCloseEffectView::addRenderLayer(std::shared_ptr<graphics::RenderLayer> renderLayer)
{
    // The callback holds a bare `this`, which is why the destructor clears it. Adding the layer
    // asks for no repaint itself; a change of its contents does.
    renderLayer->contentsChanged = [this] { update(); };
    Layer layer;
    layer.kind = Layer::Kind::render;
    layer.frame = renderLayer->frame;
    layer.renderLayer = std::move(renderLayer);
    layers.push_back(std::move(layer));
}

bool SwitcherCloseEffectView::hasRenderLayer() const { return find(Layer::Kind::render) != nullptr; }

void SwitcherCloseEffectView::addLayerWipe(const QImage& image, const QRectF& frame, double band)
{
    Layer layer;
    layer.kind = Layer::Kind::wipe;
    layer.image = image;
    layer.frame = frame;
    layer.band = band;
    layers.push_back(std::move(layer));
}

bool SwitcherCloseEffectView::hasLayerWipe() const { return find(Layer::Kind::wipe) != nullptr; }

void SwitcherCloseEffectView::addWipeAnimation(double duration, double framesPerSecond)
{
    for (Layer& layer : layers) {
        if (layer.kind != Layer::Kind::wipe) continue;
        // The mask travels from just left of the image to its right edge: for a frame 460 wide and
        // a band of 88, from -88 to 460, where the whole image is cleared.
        layer.animation = WipeAnimation{-layer.band, layer.frame.width(), dispatch::uptime(), duration};
    }
    animationLink = std::make_unique<dispatch::DisplayLink>(framesPerSecond, [this, duration,
                                                                              begin = dispatch::uptime()](double now) {
        // Comes before the link is dropped, so the last tick still gets the finished position
        // painted.
        update();
        if (now - begin >= duration) animationLink.reset(); // allowed from inside its own handler
    });
}

double SwitcherCloseEffectView::maskPosition(const Layer& layer) const
{
    // Before the start the band lies wholly to the left of the image, which therefore shows in
    // full.
    if (!layer.animation) return -layer.band;
    const WipeAnimation& a = *layer.animation;
    // A duration of zero counts as finished and avoids the division.
    const double progress = a.duration > 0 ? (dispatch::uptime() - a.beginTime) / a.duration : 1;
    return a.from + (a.to - a.from) * easeInEaseOut(progress);
}

std::optional<double> SwitcherCloseEffectView::wipeMaskPosition() const
{
    const Layer* layer = find(Layer::Kind::wipe);
    if (!layer) return std::nullopt;
    return maskPosition(*layer);
}

// Only schedules a repaint; the painting follows from the event loop.
void SwitcherCloseEffectView::displayIfNeeded() { update(); }

QImage SwitcherCloseEffectView::renderImage(double scale) const
{
    QImage image(QSize(int(std::lround(bounds.width() * scale)), int(std::lround(bounds.height() * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, which would show through wherever the layers are
    // transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(scale, scale);
    paint(painter);
    return image;
}

void SwitcherCloseEffectView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter);
}

void SwitcherCloseEffectView::paint(QPainter& painter) const
{
    for (const Layer& layer : layers) {
        switch (layer.kind) {
        case Layer::Kind::snapshot: painter.drawImage(qtRect(layer.frame), layer.image); break;
        case Layer::Kind::render:
            // Null until the renderer has delivered a picture; the layer then draws nothing.
            if (!layer.renderLayer->contents().isNull())
                painter.drawImage(qtRect(layer.renderLayer->frame), layer.renderLayer->contents());
            break;
        case Layer::Kind::wipe: paintWipe(painter, layer); break;
        }
    }
}

QRegion SwitcherCloseEffectView::drawnOutline() const
{
    QRegion drawn;
    for (const Layer& layer : layers) {
        const QRectF frame = qtRect(layer.frame);
        switch (layer.kind) {
        case Layer::Kind::snapshot: drawn += screens::outlineOfPixels(layer.image, frame); break;
        case Layer::Kind::render: drawn += screens::outlineOfPixels(layer.renderLayer->contents(), frame); break;
        case Layer::Kind::wipe: {
            // The outline begins in the middle of the band, where the mask is half opaque: with
            // the mask at 100 and a band of 88, at 144 from the frame's left edge.
            const double shownFrom = frame.x() + maskPosition(layer) + layer.band / 2;
            const QRectF shown(shownFrom, frame.y(), frame.right() - shownFrom, frame.height());
            // Near the end this point passes the right edge and the width turns negative, so the
            // layer adds nothing.
            if (shown.width() > 0) drawn += screens::outlineOfPixels(layer.image, frame) & QRegion(shown.toAlignedRect());
            break;
        }
        }
    }
    return drawn;
}

void SwitcherCloseEffectView::paintWipe(QPainter& painter, const Layer& layer) const
{
    // The container is made in device pixels to stay sharp on dense screens; the lower bound keeps
    // the scale above zero.
    const double scale = std::max(painter.deviceTransform().m11(), 1e-3);
    const double width = layer.frame.width();
    const double height = layer.frame.height();
    // The mask is applied in an image of its own, because DestinationIn on the view's painter
    // would also erase the layers already drawn beneath.
    QImage container(QSize(std::max(1, int(std::lround(width * scale))), std::max(1, int(std::lround(height * scale)))),
                     QImage::Format_ARGB32_Premultiplied);
    container.fill(Qt::transparent);
    {
        QPainter p(&container);
        p.scale(scale, scale);
        p.drawImage(QRectF(0, 0, width, height), layer.image);
        // The mask spans (edge, edge + width + band): clear, then black across the band, then black.
        const double edge = maskPosition(layer);
        // Qt extends a gradient past its ends with the end colours, so everything left of the edge
        // is cleared too.
        QLinearGradient mask(edge, 0, edge + width + layer.band, 0);
        mask.setColorAt(0, Qt::transparent);
        // The stop is the band's share of the gradient's length: 88 / (460 + 88), about 0.16.
        mask.setColorAt(float(layer.band / (width + layer.band)), Qt::black);
        mask.setColorAt(1, Qt::black);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.fillRect(QRectF(0, 0, width, height), mask);
    }
    painter.drawImage(qtRect(layer.frame), container);
}

} // namespace velmor
