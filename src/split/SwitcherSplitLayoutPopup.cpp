/*
 * Paints the classic split popup: a glass background with four groups holding nine layout tiles,
 * the highlighted one filled and outlined in the selection colours. A change of the observed
 * selection reaches kindChanged, which starts or retargets the highlight's move; a display link
 * then asks for repaints until the move ends, and paintPopup asks highlight how far each tile is
 * lit. The background and the tiles are kept as pictures, each under a key made of what it shows,
 * so a frame draws anew just what changed.
 */
#include "split/SwitcherSplitLayoutPopup.h"

#include "platform/system/System.h"
#include "split/SwitcherSplitQuickKey.h"
#include "switcher-views/SwitcherGlassBackground.h"
#include "switcher-views/SwitcherPageDotsView.h"
#include "switcher-views/SwitcherTheme.h"
#include "ui-kit/AppFont.h"
#include "ui-kit/AuroraBlobs.h"
#include "ui-kit/Color.h"
#include "ui-kit/ContinuousCorners.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/PaintScale.h"
#include "ui-kit/PanelTheme.h"
#include "ui-kit/PixelPicture.h"
#include "ui-kit/ViewAppearance.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <functional>
#include <optional>

namespace velmor {

namespace {

// The groups' layouts in the order their tiles are laid out.
constexpr int kGroupOfKind[] = {0, 0, 1, 1, 2, 2, 2, 2, 3};

QColor mixColors(const QColor& a, const QColor& b, double t)
{
    // At the ends the colour is returned as it is, so a tile at rest gets its exact colour.
    // Between them each channel moves in proportion: 0.2 to 0.6 at t = 0.25 gives 0.3.
    if (t <= 0) return a;
    if (t >= 1) return b;
    const auto mix = [t](float x, float y) { return float(x + (y - x) * t); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

// A colour as a tile picture's key knows it: every bit the painter draws with.
QString tileColorKey(const QColor& color) { return QString::number(quint64(color.rgba64()), 16); }

// Qt's product of a premultiplied pixel and a coverage (0 … 255), rounded as its raster painter
// rounds it, so layers put together here match what the painter would have drawn.
inline uint32_t coveredPixel(uint32_t pixel, uint32_t coverage)
{
    // Two channels are worked at once, 16 bits apart, so a product of up to 255 × 255 does not run
    // into its neighbour. Adding the product's high byte and 0x80 before the shift divides by 255
    // with rounding: 200 at coverage 128 is 25600, plus 100 and 128 is 25828, and the shift gives
    // 100.
    uint32_t low = (pixel & 0xff00ff) * coverage;
    low = ((low + ((low >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    // Alpha and green are shifted down for the product; their results then already lie in the
    // upper bytes where they belong, so they are masked and not shifted back.
    uint32_t high = ((pixel >> 8) & 0xff00ff) * coverage;
    high = (high + ((high >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return low | high;
}

// Source-over for premultiplied pixels: what lies below keeps the share the top's alpha leaves. An
// opaque top replaces it, a fully transparent one changes nothing, and no channel overflows while
// the colours stay within their alpha.
inline uint32_t pixelOver(uint32_t top, uint32_t below) { return top + coveredPixel(below, 255 - qAlpha(top)); }

} // namespace

SwitcherSplitLayoutPopup::SwitcherSplitLayoutPopup(bool glassEnabled, bool highTransparency, screens::Appearance colorScheme,
                                                   QSizeF size, std::shared_ptr<SplitLayoutSelection> selection,
                                                   SelectionAnimation selectionAnimation, QWidget* parent)
    : QWidget(parent), glass(glassEnabled), highlyTransparent(highTransparency), scheme(colorScheme), fixed(size),
      observed(std::move(selection)), animation(selectionAnimation)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The widget takes whole points, while the painting goes by `fixed`, which keeps the
    // fractions.
    setFixedSize(size.toSize());
    // The scheme is the popup's own: the system colours and the blobs inside follow it.
    setForcedAppearance(*this, colorScheme);
    blobs = new AuroraBlobs(kBlobSide, kBlobBlur, this);
    blobs->setGeometry(rect());
    // The widget serves as a source of pictures for paintPopup; shown, it would paint itself over
    // the tiles, as a child is drawn above its parent.
    blobs->hide();
    themeObservation = defaults::Observation(defaults::observe(kPanelBackgroundKey, [this] { update(); }));
    if (observed) {
        // The layout chosen at the start is lit at once, without a move.
        highlightTarget = observed->kind();
        connect(observed.get(), &SplitLayoutSelection::kindChanged, this, [this] { kindChanged(); });
    }
    highlightFrom[size_t(highlightTarget)] = 1;
}

SwitcherSplitLayoutPopup::~SwitcherSplitLayoutPopup() = default;

SwitcherSplitLayoutPopup::Colors SwitcherSplitLayoutPopup::colors(screens::Appearance colorScheme,
                                                                  const std::optional<QString>& selectionColor,
                                                                  const std::optional<QString>& titleColor)
{
    const SwitcherTheme& theme = SwitcherTheme::forScheme(colorScheme);
    const bool dark = colorScheme == screens::Appearance::dark;
    // The theme's colours stand unless a setting replaces them, and a text that does not parse as
    // a colour leaves them in place. The fill and the title are handled apart, so one bad setting
    // does not affect the other.
    Colors c{SwitcherPageDotsView::currentDotColor(colorScheme, selectionColor), theme.selectedFill, theme.text};
    if (selectionColor)
        if (const std::optional<Color> custom = Color::fromHex(*selectionColor))
            c.selectionFill = withOpacity(custom->qColor(), dark ? 0.22 : 0.16);
    if (titleColor)
        if (const std::optional<Color> custom = Color::fromHex(*titleColor)) c.title = custom->qColor();
    return c;
}

// Reads the settings at each call, so paintPopup picks up new colours at its next repaint.
SwitcherSplitLayoutPopup::Colors SwitcherSplitLayoutPopup::currentColors() const
{
    return colors(scheme, defaults::string(QStringLiteral("switcher.selectionColor")),
                  defaults::string(QStringLiteral("switcher.titleColor")));
}

QColor SwitcherSplitLayoutPopup::unselectedStroke(screens::Appearance colorScheme)
{
    const bool dark = colorScheme == screens::Appearance::dark;
    return withOpacity(DynamicColor::secondaryLabel().resolved(colorScheme), dark ? 0.6 : 0.5);
}

QRectF SwitcherSplitLayoutPopup::groupRect(int group, QSizeF size)
{
    // Two columns and two rows share what the insets and the one gap leave. With an inset of 12
    // and a gap of 8, a width of 300 gives (300 - 24 - 8) / 2 = 134, and the second column starts
    // at 12 + 134 + 8 = 154.
    const double w = (size.width() - 2 * kGridInset - kGridSpacing) / 2;
    const double h = (size.height() - 2 * kGridInset - kGridSpacing) / 2;
    // Groups run row by row: 0 and 1 above, 2 and 3 below.
    const int column = group % 2, row = group / 2;
    return QRectF(kGridInset + column * (w + kGridSpacing), kGridInset + row * (h + kGridSpacing), std::max(w, 0.0),
                  std::max(h, 0.0));
}

QRectF SwitcherSplitLayoutPopup::tileRect(SplitLayoutKind kind, QSizeF size)
{
    // The table is indexed by the enum's value, so its entries must keep the order of
    // SplitLayoutKind, and a new kind needs an entry there as well as a case below.
    const QRectF area = groupRect(kGroupOfKind[size_t(kind)], size).adjusted(kGroupInset, kGroupInset, -kGroupInset, -kGroupInset);
    const double halfW = std::max((area.width() - kTileSpacing) / 2, 0.0);
    const double halfH = std::max((area.height() - kTileSpacing) / 2, 0.0);
    // The second half starts past the first and the gap: an area 120 wide with a gap of 4 has
    // halves of 58, the second one 62 from the left.
    const double x0 = area.left(), x1 = area.left() + halfW + kTileSpacing;
    const double y0 = area.top(), y1 = area.top() + halfH + kTileSpacing;
    switch (kind) {
    case SplitLayoutKind::left: return QRectF(x0, y0, halfW, area.height());
    case SplitLayoutKind::right: return QRectF(x1, y0, halfW, area.height());
    case SplitLayoutKind::top: return QRectF(x0, y0, area.width(), halfH);
    case SplitLayoutKind::bottom: return QRectF(x0, y1, area.width(), halfH);
    case SplitLayoutKind::topLeft: return QRectF(x0, y0, halfW, halfH);
    case SplitLayoutKind::topRight: return QRectF(x1, y0, halfW, halfH);
    case SplitLayoutKind::bottomLeft: return QRectF(x0, y1, halfW, halfH);
    case SplitLayoutKind::bottomRight: return QRectF(x1, y1, halfW, halfH);
    case SplitLayoutKind::maximize: return area;
    }
    return {};
}

double SwitcherSplitLayoutPopup::highlight(SplitLayoutKind kind) const
{
    const double to = kind == highlightTarget ? 1 : 0;
    if (!highlightMove) return to;
    const double p = highlightMove->valueAt(dispatch::uptime());
    // Each tile goes from its stored share to its end: one that stood at 0.4 and is going out is
    // at 0.4 + (0 - 0.4) × 0.5 = 0.2 when the curve stands at 0.5.
    return highlightFrom[size_t(kind)] + (to - highlightFrom[size_t(kind)]) * p;
}

bool SwitcherSplitLayoutPopup::isHighlightMoving() const
{
    return highlightMove && !highlightMove->isFinished(dispatch::uptime());
}

void SwitcherSplitLayoutPopup::kindChanged()
{
    // A signal for the layout already aimed at leaves a running move alone instead of starting it
    // over.
    if (!observed || observed->kind() == highlightTarget) return;
    // Every tile goes on from where it is now, so a change in mid-move retargets the move.
    for (const SplitLayoutKind kind : allSplitLayoutKinds()) highlightFrom[size_t(kind)] = highlight(kind);
    // Replaced after the loop, because highlight() there still needs the old target and the old
    // move. If left gives way to right and top is chosen when the curve stands at 0.5, left and
    // right both fade from 0.5 while top rises from 0.
    highlightTarget = observed->kind();
    // Without a duration there is no move, and highlight() then answers 1 or 0 at once.
    if (animation.duration <= 0) {
        highlightMove.reset();
        moveFrames.reset();
        update();
        return;
    }
    // One progress from 0 to 1 serves all the tiles; highlight() blends each tile's own start and
    // end with it.
    highlightMove = screens::PropertyAnimation<double>{0, 1, dispatch::uptime(), animation.duration, animation.curve};
    // A link that is already running is kept, so a retarget goes on with the same frames.
    if (!moveFrames)
        moveFrames = std::make_unique<dispatch::DisplayLink>(60, [this](dispatch::Seconds now) {
            update();
            // update() above merely queues the repaint, so the last frame is painted after the
            // move is gone and shows the exact end values.
            if (highlightMove && highlightMove->isFinished(now)) {
                highlightMove.reset();
                // The link is dropped as the handler's last step, so nothing captured is used
                // after it.
                moveFrames.reset();
            }
        });
    update();
}

// Parts that are not given are left out, so paintPopup can draw a whole tile in one call or its
// fill, outline and caption each into a layer of its own.
void SwitcherSplitLayoutPopup::paintTile(QPainter& p, const QRectF& tile, std::optional<QColor> fill,
                                         std::optional<QColor> stroke, const QString& label, std::optional<QColor> title)
{
    const QPainterPath shape = continuousRoundedRect(tile, kTileCornerRadius);
    p.save();
    // The clip cuts away the outer half of the outline, leaving half a point of the 1-point pen
    // inside the tile. Intersecting keeps a clip the painter already had.
    p.setClipPath(shape, Qt::IntersectClip);
    if (fill) p.fillPath(shape, *fill);
    if (title) {
        const QFont captionFont = appFont(kCaptionPoints, QFont::DemiBold, screens::FontDesign::rounded);
        const double width = QFontMetricsF(captionFont).horizontalAdvance(label);
        // A caption that is too wide shrinks first: 100 wide in a tile of 80 is scaled by 0.8. If
        // that is below the minimum scale, the minimum is used and the elided text below takes
        // care of the rest.
        const double scale = width > tile.width() ? std::max(tile.width() / width, kCaptionMinimumScale) : 1.0;
        QFont font = captionFont;
        font.setPointSizeF(kCaptionPoints * scale);
        p.setFont(font);
        p.setPen(withOpacity(*title, kCaptionOpacity));
        // Measured with the scaled font, since the widths above belong to the full size.
        const QString shown = QFontMetricsF(font).elidedText(label, Qt::ElideRight, tile.width());
        p.drawText(tile, Qt::AlignCenter | Qt::TextSingleLine, shown);
    }
    if (stroke) p.strokePath(shape, QPen(*stroke, 1));
    p.restore();
}

void SwitcherSplitLayoutPopup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintPopup(painter);
}

void SwitcherSplitLayoutPopup::paintPopup(QPainter& painter)
{
    assert(dispatch::isMainThread());
    const QRectF bounds(QPointF(0, 0), fixed);
    const Colors c = currentColors();
    const QColor unselected = unselectedStroke(scheme);
    const bool captions = isSplitQuickKeyEnabled();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // The glass, the blobs and the group outlines stay put while the highlight moves: one picture
    // of device pixels, drawn again when a colour, the theme (through the blobs' picture) or the
    // scale changes. The settings behind them are still read at every redraw.
    const bool systemGlass = system::supports(system::Capability::systemGlass);
    const QImage picture = blobs->picture(paintScale(painter));
    // Whatever the drawing below depends on must be in this key, or an outdated picture would stay
    // on screen. The two flags share one number: glass without high transparency gives 2, both
    // give 3.
    const QString look = QStringLiteral("%1 %2 %3 %4 %5")
                             .arg(rawValue(scheme))
                             .arg(int(glass) * 2 + int(highlyTransparent))
                             .arg(int(systemGlass))
                             .arg(c.selectionStroke.name(QColor::HexArgb))
                             .arg(picture.cacheKey());
    drawThroughPicture(painter, bounds, look, backgroundPicture, [&](QPainter& p) {
        SwitcherGlassBackground background = SwitcherGlassBackground::splitPopup();
        background.glassEnabled = glass;
        background.highTransparency = highlyTransparent;
        background.paint(p, fixed, systemGlass, scheme == screens::Appearance::dark);

        if (!picture.isNull()) {
            p.save();
            // The blobs' picture is rectangular, so it is cut to the popup's rounded corners.
            p.setClipPath(continuousRoundedRect(bounds, kCornerRadius), Qt::IntersectClip);
            p.drawImage(QPointF(0, 0), picture);
            p.restore();
        }

        for (int group = 0; group < 4; ++group)
            p.strokePath(continuousRoundedRect(groupRect(group, fixed), kGroupCornerRadius), QPen(c.selectionStroke, 1));
    });

    // Each tile is kept as a picture of what it shows: while the highlight moves, only the tiles
    // whose fill or outline changed are drawn anew.
    for (const SplitLayoutKind kind : allSplitLayoutKinds()) {
        const QRectF tile = tileRect(kind, fixed);
        // In a popup too small for its insets and gaps a tile has no area and is skipped.
        if (tile.isEmpty()) continue;
        // Read once per tile: the clock runs on between calls, and the key and the drawing must
        // agree on the same share.
        const double lit = highlight(kind);
        const QColor fill = withOpacity(c.selectionFill, lit);
        const QColor stroke = mixColors(unselected, c.selectionStroke, lit);
        const QString label = captions ? keyLabel(kind) : QString();
        // A dash stands for a part that is not drawn. An unlit tile therefore keeps its picture
        // when the fill colour changes, and without captions a new title colour redraws no tile.
        const QString tileLook = QStringLiteral("%1 %2 %3 %4")
                                     .arg(lit > 0 ? tileColorKey(fill) : QStringLiteral("-"), tileColorKey(stroke),
                                          captions ? tileColorKey(c.title) : QStringLiteral("-"), label);
        drawThroughPicture(painter, tile, tileLook, tilePictures[size_t(kind)], [&](QPainter& p) {
            // The loops below write straight into 32-bit premultiplied pixels. On any other device
            // the painter draws the whole tile itself, with no layers.
            auto* image = dynamic_cast<QImage*>(p.device());
            if (!image || image->format() != QImage::Format_ARGB32_Premultiplied) {
                paintTile(p, tile, lit > 0 ? std::optional(fill) : std::nullopt, stroke, label, captions ? std::optional(c.title) : std::nullopt);
                return;
            }
            // The fill and the outline are the tile's coverage in this frame's colours; only the
            // coverage pictures are drawn by the painter, once per place and caption.
            TileLayers& layers = tileLayers[size_t(kind)];
            // The fill and outline layers are white and lend just their alpha, so those colours
            // are not in this key. The caption is drawn in its own colour, so its colour and text
            // are.
            const QString layersLook = captions ? tileColorKey(c.title) + QLatin1Char(' ') + label : QString();
            // The layers hold for one transform and one pixel size, because the same shape at
            // another position or scale covers the pixels differently. A null fill means they were
            // not made yet.
            if (layers.fill.isNull() || layers.look != layersLook || layers.placement != p.transform() || layers.pixels != image->size()) {
                const auto layer = [&](const std::function<void(QPainter&)>& paint) {
                    QImage out(image->size(), QImage::Format_ARGB32_Premultiplied);
                    out.fill(Qt::transparent);
                    // The ratio, the hints and the transform are those of the target, so that a
                    // pixel of a layer lies exactly over the same pixel of the image.
                    out.setDevicePixelRatio(image->devicePixelRatio());
                    QPainter lp(&out);
                    lp.setRenderHints(p.renderHints());
                    lp.setTransform(p.transform());
                    paint(lp);
                    return out;
                };
                layers = {layersLook, p.transform(), image->size(),
                          layer([&](QPainter& lp) { paintTile(lp, tile, QColor(Qt::white), std::nullopt, {}, std::nullopt); }),
                          layer([&](QPainter& lp) { paintTile(lp, tile, std::nullopt, QColor(Qt::white), {}, std::nullopt); }),
                          layer([&](QPainter& lp) {
                              if (captions) paintTile(lp, tile, std::nullopt, std::nullopt, label, c.title);
                          })};
            }
            // An unlit tile gets a pixel of 0, which makes its fill transparent everywhere in the
            // loop. The colours are premultiplied before they are reduced to 8 bits, as the pixel
            // helpers expect.
            const uint32_t fillPixel = lit > 0 ? qPremultiply(fill.rgba64()).toArgb32() : 0;
            const uint32_t strokePixel = qPremultiply(stroke.rgba64()).toArgb32();
            for (int y = 0; y < image->height(); ++y) {
                auto* row = reinterpret_cast<uint32_t*>(image->scanLine(y));
                const auto* fillRow = reinterpret_cast<const uint32_t*>(layers.fill.constScanLine(y));
                const auto* outlineRow = reinterpret_cast<const uint32_t*>(layers.outline.constScanLine(y));
                const auto* captionRow = reinterpret_cast<const uint32_t*>(layers.caption.constScanLine(y));
                for (int x = 0; x < image->width(); ++x) {
                    const uint32_t filled = coveredPixel(fillPixel, qAlpha(fillRow[x]));
                    // Built from the bottom up in paintTile's order: the fill, the caption over
                    // it, the outline on top. The result is assigned, not blended, so it replaces
                    // whatever the image held at that pixel.
                    row[x] = pixelOver(coveredPixel(strokePixel, qAlpha(outlineRow[x])), pixelOver(captionRow[x], filled));
                }
            }
        });
    }
    painter.restore();
}

} // namespace velmor
