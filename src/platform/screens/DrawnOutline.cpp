/*
 * Works out which part of a widget is drawn, as a region in the widget's coordinates. A widget may
 * carry a function that answers this, kept in a named child object; otherwise renderedOutline()
 * paints the widget into a transparent image and outlineOfPixels() collects the pixels that reach
 * kDrawnAlpha. That scan goes row by row and merges equal rows, so the region is built from few
 * rectangles.
 */
#include "platform/screens/DrawnOutline.h"

#include <QImage>
#include <QPainterPath>
#include <QPolygon>
#include <QRect>
#include <QTransform>
#include <QWidget>

#include <cmath>
#include <vector>

namespace velmor::screens {

namespace {

// Keeps a content's outline function as a child of the content, so that it goes with it.
class OutlineSource final : public QObject {
public:
    OutlineSource(QWidget& content, std::function<QRegion()> outline) : QObject(&content), outline(std::move(outline))
    {
        setObjectName(QString::fromLatin1(kName));
    }
    static constexpr const char* kName = "velmorDrawnOutline";
    std::function<QRegion()> outline;
};

OutlineSource* sourceOf(const QWidget& content)
{
    // OutlineSource has no meta-object of its own, so the name picks it out. Searching direct
    // children only keeps a nested widget's outline from being taken for this one's.
    return content.findChild<OutlineSource*>(QString::fromLatin1(OutlineSource::kName), Qt::FindDirectChildrenOnly);
}

// The drawn spans of one row: [begin, end) pairs.
void drawnSpans(const QRgb* row, int width, std::vector<int>& spans)
{
    spans.clear();
    int x = 0;
    // Alphas 0, 200, 255, 100, 128, 0 give the spans 1, 3, 4, 5: columns 1 to 2 and column 4.
    while (x < width) {
        while (x < width && qAlpha(row[x]) < kDrawnAlpha) ++x;
        if (x == width) break;
        const int begin = x;
        while (x < width && qAlpha(row[x]) >= kDrawnAlpha) ++x;
        spans.push_back(begin);
        spans.push_back(x);
    }
}

} // namespace

void setDrawnOutline(QWidget& content, std::function<QRegion()> outline)
{
    // The old source goes first, so that the lookup by name finds at most one.
    delete sourceOf(content);
    if (outline) new OutlineSource(content, std::move(outline));
}

std::optional<QRegion> drawnOutline(const QWidget& content)
{
    const OutlineSource* source = sourceOf(content);
    if (!source) return std::nullopt;
    return source->outline();
}

bool answersOutline(const QWidget& content) { return sourceOf(content) != nullptr; }

QRegion outlineOf(const QPainterPath& path)
{
    if (path.isEmpty()) return {};
    return QRegion(path.toFillPolygon().toPolygon(), path.fillRule());
}

QRegion roundedOutline(const QRectF& rect, double radius)
{
    if (rect.isEmpty()) return {};
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return outlineOf(path);
}

QRegion outlineOfPixels(const QImage& image, const QRectF& frame)
{
    if (image.isNull() || frame.isEmpty()) return {};
    if (!image.hasAlphaChannel()) return QRegion(frame.toAlignedRect());
    // drawnSpans() reads 32-bit pixels and looks at alpha alone, which both formats keep in the
    // same place.
    const QImage pixels = image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_ARGB32
                              ? image
                              : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Rows with the same spans make one band of rectangles, as a region keeps them.
    std::vector<QRect> rects;
    std::vector<int> band, row;
    int bandTop = 0;
    // `bottom` is exclusive but QRect's corner is inclusive, hence the - 1: span 1, 3 from row 2
    // to bottom 5 covers columns 1 to 2, rows 2 to 4. Bands close from top to bottom with spans
    // left to right, the order setRects() requires.
    const auto closeBand = [&](int bottom) {
        for (size_t i = 0; i < band.size(); i += 2) rects.emplace_back(QPoint(band[i], bandTop), QPoint(band[i + 1] - 1, bottom - 1));
    };
    for (int y = 0; y < pixels.height(); ++y) {
        drawnSpans(reinterpret_cast<const QRgb*>(pixels.constScanLine(y)), pixels.width(), row);
        if (row == band) continue;
        closeBand(y);
        band.swap(row);
        bandTop = y;
    }
    // The last band has no differing row after it to close it.
    closeBand(pixels.height());
    QRegion drawn;
    if (!rects.empty()) drawn.setRects(rects.data(), int(rects.size()));
    const double sx = frame.width() / pixels.width(), sy = frame.height() / pixels.height();
    // An unscaled image at a whole-number origin needs only a shift. Otherwise the region is
    // scaled: 200 pixels over a width of 100 give sx 0.5.
    if (sx == 1 && sy == 1 && frame.topLeft() == frame.topLeft().toPoint()) return drawn.translated(frame.topLeft().toPoint());
    return QTransform(sx, 0, 0, sy, frame.x(), frame.y()).map(drawn);
}

QRegion renderedOutline(QWidget& content)
{
    if (content.width() <= 0 || content.height() <= 0) return {};
    QImage picture(content.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    content.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return outlineOfPixels(picture, QRectF(content.rect()));
}

} // namespace velmor::screens
