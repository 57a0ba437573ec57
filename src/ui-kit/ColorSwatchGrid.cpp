/*
 * Draws colours as round swatches in rows and reports clicks on them. All geometry starts from
 * itemRect(); swatchRect() and deleteRect() place the disc and its button from that box, and
 * painting and hit testing both use them, so the two stay aligned. A click changes nothing here:
 * it calls onPick or onDelete, and the owner answers through setColors() and setSelected().
 */
#include "ui-kit/ColorSwatchGrid.h"

#include "platform/screens/Screens.h"
#include "platform/screens/SemanticColor.h"
#include "platform/screens/SystemSymbols.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace velmor {

namespace {

// Two colours that both lack a text also count as the same.
bool sameColor(const Color& a, const Color& b) { return a.hexString() == b.hexString(); }

} // namespace

ColorSwatchGrid::ColorSwatchGrid(bool deletable, QWidget* parent) : QWidget(parent), deletable(deletable)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The layout has to give the grid exactly its sizeHint(), since the item positions don't
    // stretch with the widget.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ColorSwatchGrid::setColors(std::vector<Color> colors)
{
    items = std::move(colors);
    // Tells the parent layout that the size hint has changed; the repaint is asked for separately
    // because a new list can have the same size.
    updateGeometry();
    update();
}

void ColorSwatchGrid::setSelected(const Color& color)
{
    selected = color;
    update();
}

// Fills row by row: with five columns, index 7 is in row 1, column 2. The rows start overhang()
// below the top edge, an amount sizeHint() adds to the height as well.
QRectF ColorSwatchGrid::itemRect(int index) const
{
    const int row = index / kColumns;
    const int column = index % kColumns;
    return {column * (kItemSide + kSpacing), overhang() + row * (kItemSide + kSpacing), kItemSide, kItemSide};
}

// In a deletable grid the disc sits in the box's top right corner, where the delete button goes;
// otherwise it is centred.
QRectF ColorSwatchGrid::swatchRect(int index) const
{
    const QRectF item = itemRect(index);
    if (deletable) return {item.right() - kSwatchSide, item.top(), kSwatchSide, kSwatchSide}; // top trailing
    return {item.center().x() - kSwatchSide / 2, item.center().y() - kSwatchSide / 2, kSwatchSide, kSwatchSide};
}

QRectF ColorSwatchGrid::deleteRect(int index) const
{
    if (!deletable) return {};
    const QRectF item = itemRect(index);
    // The symbol is one line of its font square, its top trailing corner on the box's, then moved out.
    const double side = std::ceil(QFontMetricsF(screens::SystemSymbols::font(kDeletePoints, QFont::Normal)).height());
    return {item.right() - side + kDeleteOffset, item.top() - kDeleteOffset, side, side};
}

bool ColorSwatchGrid::isRinged(int index) const
{
    // The range check comes first, so an index outside the list is simply not ringed.
    return index >= 0 && index < int(items.size()) && sameColor(items[size_t(index)], selected);
}

QSize ColorSwatchGrid::sizeHint() const
{
    // With no rows the height formula below would subtract a spacing, so an empty grid returns
    // zero here.
    if (items.empty()) return {0, 0};
    const int count = int(items.size());
    const int columns = std::min(count, kColumns);
    // Division rounded up: with five columns, seven colours give (7 + 4) / 5 = 2 rows.
    const int rows = (count + kColumns - 1) / kColumns;
    // Every column keeps its space after it, as the grid's fixed columns do.
    const double width = columns * (kItemSide + kSpacing) + overhang();
    const double height = overhang() + rows * kItemSide + (rows - 1) * kSpacing;
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void ColorSwatchGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const screens::Appearance appearance = screens::effectiveAppearance();
    QColor outline = screens::semanticColor(screens::SemanticColor::label, appearance);
    // Replaces the label colour's own alpha rather than scaling it.
    outline.setAlphaF(0.12f);
    for (int i = 0; i < int(items.size()); ++i) {
        const QRectF disc = swatchRect(i);
        painter.setPen(Qt::NoPen);
        painter.setBrush(items[size_t(i)].qColor());
        painter.drawEllipse(disc);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(outline, 0.5));
        painter.drawEllipse(disc);
        if (isRinged(i)) {
            const QPointF c = disc.center();
            painter.setPen(QPen(screens::accentColor(), kRingWidth));
            painter.drawEllipse(c, kRingSide / 2, kRingSide / 2);
        }
        if (!deletable) continue;
        const std::optional<QChar> glyph = screens::SystemSymbols::glyph(QStringLiteral("xmark.circle.fill"));
        if (!glyph) continue;
        // Two layers: the cross shows the control background through the secondary-coloured disc.
        const QRectF button = deleteRect(i);
        painter.setPen(Qt::NoPen);
        painter.setBrush(screens::semanticColor(screens::SemanticColor::controlBackground, appearance));
        painter.drawEllipse(button.center(), button.width() * 0.3, button.height() * 0.3);
        painter.setFont(screens::SystemSymbols::font(kDeletePoints, QFont::Normal));
        painter.setPen(screens::semanticColor(screens::SemanticColor::secondaryLabel, appearance));
        painter.drawText(button, Qt::AlignCenter, QString(*glyph));
    }
}

std::optional<int> ColorSwatchGrid::swatchAt(QPointF point) const
{
    for (int i = 0; i < int(items.size()); ++i) {
        const QRectF disc = swatchRect(i);
        const QPointF d = point - disc.center();
        // Measures from the centre, so the corners of the swatch's square don't count as a hit.
        if (std::hypot(d.x(), d.y()) <= kSwatchSide / 2) return i;
    }
    return std::nullopt;
}

std::optional<int> ColorSwatchGrid::deleteAt(QPointF point) const
{
    if (!deletable) return std::nullopt;
    for (int i = 0; i < int(items.size()); ++i)
        if (deleteRect(i).contains(point)) return i;
    return std::nullopt;
}

void ColorSwatchGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    // The delete button lies over its swatch.
    if (const std::optional<int> i = deleteAt(event->position())) {
        // Copied because the callback can lead back to setColors(), which replaces `items`:
        // deleting a favourite makes the store signal and the popover refill this grid before
        // onDelete returns.
        const Color color = items[size_t(*i)];
        if (onDelete) onDelete(color);
        // Stops here so that a delete is not also taken as a pick of the swatch underneath.
        return;
    }
    if (const std::optional<int> i = swatchAt(event->position())) {
        const Color color = items[size_t(*i)];
        if (onPick) onPick(color);
    }
}

} // namespace velmor
