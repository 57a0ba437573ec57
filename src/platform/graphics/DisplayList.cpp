#include "platform/graphics/DisplayList.h"

#include "platform/graphics/RecycledImage.h"

#include <QPaintEngine>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <variant>
#include <vector>

namespace velmor::graphics {

// --- What a list holds ---

namespace {

// A change of the painter's state, with only the fields its flags name filled in.
struct StateChange {
    QPaintEngine::DirtyFlags dirty;
    QPen pen;
    QBrush brush;
    QPointF brushOrigin;
    Qt::BGMode backgroundMode = Qt::TransparentMode;
    QBrush background;
    QFont font;
    QTransform transform;
    bool clipEnabled = false;
    Qt::ClipOperation clipOperation = Qt::NoClip;
    QRegion clipRegion;
    QPainterPath clipPath;
    QPainter::RenderHints hints;
    QPainter::CompositionMode composition = QPainter::CompositionMode_SourceOver;
    qreal opacity = 1;
};

// The clip the device imposes (a widget's visible part while a view tree draws), in pixels.
struct SystemClip {
    QRegion region;
};

template <class Shape>
struct Shapes {
    std::vector<Shape> items;
};
template <class Point>
struct Polygon {
    std::vector<Point> points;
    QPaintEngine::PolygonDrawMode mode = QPaintEngine::OddEvenMode;
};
template <class Rect>
struct Ellipse {
    Rect rect;
};
struct Path {
    QPainterPath path;
};
struct Image {
    QRectF target;
    QImage image;
    QRectF source;
    Qt::ImageConversionFlags flags;
};
// Only bitmaps and tiles stay pixmaps: a bitmap draws in the pen's colour, which a picture would
// not, and tiling is drawn for pixmaps alone.
struct Pixmap {
    QRectF target;
    QPixmap pixmap;
    QRectF source;
};
struct TiledPixmap {
    QRectF target;
    QPixmap pixmap;
    QPointF offset;
};
struct Text {
    QPointF baseline;
    QString text;
    QFont font;
};

} // namespace

struct DisplayList::Op {
    std::variant<StateChange, SystemClip, Shapes<QRect>, Shapes<QRectF>, Shapes<QLine>, Shapes<QLineF>,
                 Shapes<QPoint>, Shapes<QPointF>, Polygon<QPoint>, Polygon<QPointF>, Ellipse<QRect>, Ellipse<QRectF>,
                 Path, Image, Pixmap, TiledPixmap, Text>
        value;
};

// --- Recording ---

class DisplayList::Recorder final : public QPaintEngine {
public:
    Recorder() : QPaintEngine(AllFeatures) {}

    std::vector<Op> ops;

    bool begin(QPaintDevice*) override
    {
        lastSystemClip = QRegion();
        return true;
    }
    bool end() override { return true; }
    Type type() const override { return User; }

    void updateState(const QPaintEngineState& state) override
    {
        // A clip set now is cut to the device's clip of this moment.
        noteSystemClip();
        StateChange change;
        change.dirty = state.state();
        const DirtyFlags f = change.dirty;
        if (f & DirtyPen) change.pen = state.pen();
        if (f & DirtyBrush) change.brush = state.brush();
        if (f & DirtyBrushOrigin) change.brushOrigin = state.brushOrigin();
        if (f & DirtyBackground) change.background = state.backgroundBrush();
        if (f & DirtyBackgroundMode) change.backgroundMode = state.backgroundMode();
        if (f & DirtyFont) change.font = state.font();
        if (f & DirtyTransform) change.transform = state.transform();
        if (f & DirtyClipEnabled) change.clipEnabled = state.isClipEnabled();
        if (f & (DirtyClipRegion | DirtyClipPath)) change.clipOperation = state.clipOperation();
        if (f & DirtyClipRegion) change.clipRegion = state.clipRegion();
        if (f & DirtyClipPath) change.clipPath = state.clipPath();
        if (f & DirtyHints) change.hints = state.renderHints();
        if (f & DirtyCompositionMode) change.composition = state.compositionMode();
        if (f & DirtyOpacity) change.opacity = state.opacity();
        ops.push_back({std::move(change)});
    }

    void drawRects(const QRect* rects, int count) override { add(Shapes<QRect>{{rects, rects + count}}); }
    void drawRects(const QRectF* rects, int count) override { add(Shapes<QRectF>{{rects, rects + count}}); }
    void drawLines(const QLine* lines, int count) override { add(Shapes<QLine>{{lines, lines + count}}); }
    void drawLines(const QLineF* lines, int count) override { add(Shapes<QLineF>{{lines, lines + count}}); }
    void drawPoints(const QPoint* points, int count) override { add(Shapes<QPoint>{{points, points + count}}); }
    void drawPoints(const QPointF* points, int count) override { add(Shapes<QPointF>{{points, points + count}}); }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override
    {
        add(Polygon<QPoint>{{points, points + count}, mode});
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        add(Polygon<QPointF>{{points, points + count}, mode});
    }
    void drawEllipse(const QRect& rect) override { add(Ellipse<QRect>{rect}); }
    void drawEllipse(const QRectF& rect) override { add(Ellipse<QRectF>{rect}); }
    void drawPath(const QPainterPath& path) override { add(Path{path}); }

    void drawImage(const QRectF& target, const QImage& image, const QRectF& source, Qt::ImageConversionFlags flags) override
    {
        add(Image{target, image, source, flags});
    }
    void drawPixmap(const QRectF& target, const QPixmap& pixmap, const QRectF& source) override
    {
        if (pixmap.depth() == 1) {
            add(Pixmap{target, pixmap, source});
            return;
        }
        // A pixmap of this platform is a picture already: this shares it.
        add(Image{target, pixmap.toImage(), source, Qt::AutoColor});
    }
    void drawTiledPixmap(const QRectF& target, const QPixmap& pixmap, const QPointF& offset) override
    {
        add(TiledPixmap{target, pixmap, offset});
    }
    void drawTextItem(const QPointF& baseline, const QTextItem& item) override
    {
        // The painter draws underlines and other decorations itself, as separate operations.
        QFont font = item.font();
        if (font.underline()) font.setUnderline(false);
        if (font.overline()) font.setOverline(false);
        if (font.strikeOut()) font.setStrikeOut(false);
        add(Text{baseline, item.text(), font});
    }

private:
    template <class T>
    void add(T&& op)
    {
        noteSystemClip();
        ops.push_back({std::forward<T>(op)});
    }

    // The device's clip changes between the views of a tree without a state change of its own.
    void noteSystemClip()
    {
        const QRegion clip = systemClip();
        if (clip == lastSystemClip) return;
        lastSystemClip = clip;
        ops.push_back({SystemClip{clip}});
    }

    QRegion lastSystemClip;
};

// --- Playing back ---

namespace {

// Plays a list onto a raster painter, clipping as a raster painter clips. Without a clip of the
// painter's own, everything is clipped to the device's clip of the moment. With one, the clip is the
// device's clip of the moment the painter's clip was set (replaced), intersected with every painter
// clip set since, each under the transform it was set with; a raster painter's straight fills and
// picture blits stop there, while what it rasterises (paths, outlines, large text, shapes off the
// pixel grid) is also cut to the bounds of the device's clip of the moment. The two differ only while
// a view tree draws through a painter that clips already.
class Player {
public:
    static constexpr double kLargestCachedGlyph = 64;

    explicit Player(QPainter& painter) : painter(painter) {}

    void operator()(const StateChange& c)
    {
        using F = QPaintEngine;
        const F::DirtyFlags f = c.dirty;
        if (f & F::DirtyPen) painter.setPen(c.pen);
        if (f & F::DirtyBrush) painter.setBrush(c.brush);
        if (f & F::DirtyBrushOrigin) painter.setBrushOrigin(c.brushOrigin);
        if (f & F::DirtyBackground) painter.setBackground(c.background);
        if (f & F::DirtyBackgroundMode) painter.setBackgroundMode(c.backgroundMode);
        if (f & F::DirtyFont) painter.setFont(c.font);
        if (f & F::DirtyTransform) {
            transform = c.transform;
            painter.setTransform(transform);
        }
        if (f & F::DirtyClipEnabled) {
            clipDirty = clipDirty || clipEnabled != c.clipEnabled;
            clipEnabled = c.clipEnabled;
        }
        if (f & F::DirtyClipRegion) addClip(c.clipOperation, c.clipRegion);
        if (f & F::DirtyClipPath) addClip(c.clipOperation, c.clipPath);
        if (f & F::DirtyHints) {
            const QPainter::RenderHints off = painter.renderHints() & ~c.hints;
            if (off) painter.setRenderHints(off, false);
            painter.setRenderHints(c.hints, true);
        }
        if (f & F::DirtyCompositionMode) painter.setCompositionMode(c.composition);
        if (f & F::DirtyOpacity) painter.setOpacity(c.opacity);
    }

    void operator()(const SystemClip& c) { systemClip = c.region; }

    void operator()(const Shapes<QRect>& s)
    {
        clipFor(isStraightFill(s.items));
        painter.drawRects(s.items.data(), int(s.items.size()));
    }
    void operator()(const Shapes<QRectF>& s)
    {
        clipFor(isStraightFill(s.items));
        painter.drawRects(s.items.data(), int(s.items.size()));
    }
    void operator()(const Shapes<QLine>& s) { clipFor(false), painter.drawLines(s.items.data(), int(s.items.size())); }
    void operator()(const Shapes<QLineF>& s) { clipFor(false), painter.drawLines(s.items.data(), int(s.items.size())); }
    void operator()(const Shapes<QPoint>& s) { clipFor(false), painter.drawPoints(s.items.data(), int(s.items.size())); }
    void operator()(const Shapes<QPointF>& s) { clipFor(false), painter.drawPoints(s.items.data(), int(s.items.size())); }
    void operator()(const Polygon<QPoint>& p) { clipFor(false), drawPolygon(p); }
    void operator()(const Polygon<QPointF>& p) { clipFor(false), drawPolygon(p); }
    void operator()(const Ellipse<QRect>& e) { clipFor(false), painter.drawEllipse(e.rect); }
    void operator()(const Ellipse<QRectF>& e) { clipFor(false), painter.drawEllipse(e.rect); }
    void operator()(const Path& p) { clipFor(false), painter.drawPath(p.path); }
    void operator()(const Image& i) { clipFor(isStraight()), painter.drawImage(i.target, i.image, i.source, i.flags); }
    void operator()(const Pixmap& p) { clipFor(isStraight()), painter.drawPixmap(p.target, p.pixmap, p.source); }
    void operator()(const TiledPixmap& t) { clipFor(isStraight()), painter.drawTiledPixmap(t.target, t.pixmap, t.offset); }

    void operator()(const Text& t)
    {
        // The text's background, when opaque, was recorded as a fill of its own.
        const QFont font = painter.font();
        const Qt::BGMode mode = painter.backgroundMode();
        if (mode != Qt::TransparentMode) painter.setBackgroundMode(Qt::TransparentMode);
        painter.setFont(t.font);
        // Glyphs up to a size come from a cache of glyph pictures and are blitted; larger ones are
        // rasterised as outlines.
        clipFor(painter.fontInfo().pixelSize() * std::sqrt(std::abs(transform.determinant())) < kLargestCachedGlyph);
        painter.drawText(t.baseline, t.text);
        painter.setFont(font);
        if (mode != Qt::TransparentMode) painter.setBackgroundMode(mode);
    }

private:
    struct Clip {
        QTransform transform;
        std::variant<QRegion, QPainterPath> shape;
    };

    template <class Shape>
    void addClip(Qt::ClipOperation op, const Shape& shape)
    {
        if (op == Qt::NoClip || op == Qt::ReplaceClip || clips.empty()) {
            clips.clear();
            clipBase = systemClip;
        }
        if (op != Qt::NoClip) clips.push_back({transform, shape});
        clipDirty = true;
    }

    bool hasOwnClip() const { return clipEnabled && !clips.empty(); }
    bool isStraight() const { return transform.type() <= QTransform::TxScale; }

    // Fills of whole device pixels without an outline.
    template <class Rect>
    bool isStraightFill(const std::vector<Rect>& rects) const
    {
        if (!isStraight() || painter.pen().style() != Qt::NoPen) return false;
        return std::all_of(rects.begin(), rects.end(), [&](const Rect& r) {
            const QRectF device = transform.mapRect(QRectF(r));
            return device == QRectF(device.toRect());
        });
    }

    // Sets the clip for an operation of the kind given, when it is not set already.
    void clipFor(bool straight)
    {
        QRegion base = systemClip;
        if (hasOwnClip()) {
            base = clipBase;
            if (!straight && !systemClip.isEmpty()) {
                const QRegion bounds(systemClip.boundingRect());
                base = base.isEmpty() ? bounds : base & bounds;
            }
        }
        if (!clipDirty && base == appliedBase) return;
        clipDirty = false;
        appliedBase = base;
        bool clipped = false;
        if (!base.isEmpty()) {
            painter.setTransform(QTransform());
            painter.setClipRegion(base);
            clipped = true;
        }
        if (hasOwnClip()) {
            for (const Clip& clip : clips) {
                painter.setTransform(clip.transform);
                const Qt::ClipOperation op = clipped ? Qt::IntersectClip : Qt::ReplaceClip;
                if (const auto* region = std::get_if<QRegion>(&clip.shape)) painter.setClipRegion(*region, op);
                else painter.setClipPath(std::get<QPainterPath>(clip.shape), op);
                clipped = true;
            }
        }
        if (!clipped) painter.setClipping(false);
        painter.setTransform(transform);
    }

    template <class Point>
    void drawPolygon(const Polygon<Point>& p)
    {
        const int n = int(p.points.size());
        switch (p.mode) {
        case QPaintEngine::OddEvenMode: painter.drawPolygon(p.points.data(), n, Qt::OddEvenFill); break;
        case QPaintEngine::WindingMode: painter.drawPolygon(p.points.data(), n, Qt::WindingFill); break;
        case QPaintEngine::ConvexMode: painter.drawConvexPolygon(p.points.data(), n); break;
        case QPaintEngine::PolylineMode: painter.drawPolyline(p.points.data(), n); break;
        }
    }

    QPainter& painter;
    QTransform transform;
    QRegion systemClip;
    QRegion clipBase;    // the device's clip when the painter's clip was replaced
    QRegion appliedBase; // the device's part of the clip set on the painter
    std::vector<Clip> clips;
    bool clipEnabled = false;
    bool clipDirty = false;
};

} // namespace

// --- The device ---

DisplayList::DisplayList(QSize pixels, double devicePixelRatio)
    : pixels(pixels), ratio(devicePixelRatio), recorder(std::make_unique<Recorder>())
{
}

DisplayList::~DisplayList() = default;

bool DisplayList::isEmpty() const { return recorder->ops.empty(); }

size_t DisplayList::operationCount() const { return recorder->ops.size(); }

void DisplayList::reserve(size_t operations) { recorder->ops.reserve(operations); }

QPaintEngine* DisplayList::paintEngine() const { return recorder.get(); }

int DisplayList::metric(PaintDeviceMetric m) const
{
    // As a picture of the same size and ratio answers.
    static const QImage reference(1, 1, QImage::Format_ARGB32_Premultiplied);
    switch (m) {
    case PdmWidth: return pixels.width();
    case PdmHeight: return pixels.height();
    case PdmWidthMM: return qRound(pixels.width() * 1000.0 / reference.dotsPerMeterX());
    case PdmHeightMM: return qRound(pixels.height() * 1000.0 / reference.dotsPerMeterY());
    case PdmNumColors: return 0;
    case PdmDepth: return 32;
    case PdmDpiX: return reference.logicalDpiX();
    case PdmDpiY: return reference.logicalDpiY();
    case PdmPhysicalDpiX: return reference.physicalDpiX();
    case PdmPhysicalDpiY: return reference.physicalDpiY();
    case PdmDevicePixelRatio: return int(ratio);
    case PdmDevicePixelRatioScaled: return int(ratio * devicePixelRatioFScale());
    }
    return 0;
}

void DisplayList::replay(QPainter& painter) const
{
    Player player(painter);
    for (const Op& op : recorder->ops) std::visit(player, op.value);
}

QImage DisplayList::rasterize() const
{
    if (pixels.isEmpty()) return {};
    QImage image = makeRecycledImage(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        replay(painter);
    }
    image.setDevicePixelRatio(ratio);
    return image;
}

} // namespace velmor::graphics
