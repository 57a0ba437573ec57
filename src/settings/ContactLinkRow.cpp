/*
 * Draws a clickable row of title, value and arrow, and opens its address on a click. The outcome
 * arrives in a callback that sets the failure flag and repaints, so painting and shownValue choose
 * between the value and the failure text. Both cut the text through fittedValue, which keeps the
 * reported text equal to the drawn one. The static painting and height functions serve rows
 * without an arrow as well.
 */
#include "settings/ContactLinkRow.h"

#include "platform/screens/SystemSymbols.h"
#include "platform/workspace/Workspace.h"
#include "services/Localization.h"
#include "ui-kit/AppFont.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/ViewAppearance.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace velmor {

namespace {

constexpr double kTitlePoints = 13;
constexpr double kValuePoints = 11;
constexpr double kArrowPoints = 10;
constexpr double kTertiaryOpacity = 0.26;

QString arrowGlyph()
{
    // Without a glyph the text is empty and arrowWidth becomes 0, so the value then reaches the
    // trailing edge with no gap kept for an arrow.
    const auto glyph = screens::SystemSymbols::glyph(QStringLiteral("arrow.up.forward"));
    return glyph ? QString(*glyph) : QString();
}

double arrowWidth()
{
    return QFontMetricsF(screens::SystemSymbols::font(kArrowPoints, QFont::DemiBold)).horizontalAdvance(arrowGlyph());
}

// The room the value has in a row of `width`, and the value cut to it.
QString fittedValue(const QString& title, const QString& value, double width, double accessoryWidth, double spacing)
{
    const double titleWidth = QFontMetricsF(appFont(kTitlePoints, QFont::Normal)).horizontalAdvance(title);
    // The title is never cut; the value gets what is left. In a 300-wide row with a 40-wide title,
    // a 10-wide arrow and spacing 10, the room is 300 - 40 - 12 - 10 - 10 = 228.
    double room = width - titleWidth - ContactLinkRow::kMinimumSpacing - accessoryWidth;
    if (accessoryWidth > 0) room -= spacing;
    // A long title can make the room negative, so it is held at 0 before the text is cut.
    return QFontMetricsF(appFont(kValuePoints, QFont::Normal)).elidedText(value, Qt::ElideRight, std::max(0.0, room));
}

} // namespace

ContactLinkRow::ContactLinkRow(const QString& title, const QString& value, const QString& url, QWidget* parent)
    : QAbstractButton(parent), titleText(title), valueText(value), address(url)
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(this, &QAbstractButton::clicked, this, [this] { open(); });
    new AppearanceObserver(*this, [this] { update(); });
}

void ContactLinkRow::setTitle(const QString& title)
{
    titleText = title;
    // The size hint includes the title's width, so the layout has to ask for it again; update
    // alone would only repaint.
    updateGeometry();
    update();
}

void ContactLinkRow::open()
{
    // The desktop answers once its handler took the link or found none: a retry shows the address
    // again meanwhile.
    failed = false;
    update();
    // The answer may come after the row has been destroyed. The QPointer is then null and the
    // callback returns without touching the row.
    workspace::openURL(address, [row = QPointer<ContactLinkRow>(this)](bool opened) {
        if (!row) return;
        row->failed = !opened;
        row->update();
    });
}

int ContactLinkRow::rowHeight()
{
    const double line = std::max(QFontMetricsF(appFont(kTitlePoints, QFont::Normal)).height(),
                                 QFontMetricsF(appFont(kValuePoints, QFont::Normal)).height());
    // The taller of the two fonts sets the line, rounded up so that no part of it is clipped: a
    // line of 15.2 gives 16 + 2 * 12 = 40.
    return int(std::ceil(line)) + 2 * kVerticalPadding;
}

QSize ContactLinkRow::sizeHint() const
{
    // Measures the ordinary value even while the failure text is shown, so a failed open does not
    // change the preferred width. A narrower row is allowed, since the minimum width is 0.
    const double width = QFontMetricsF(appFont(kTitlePoints, QFont::Normal)).horizontalAdvance(titleText) + kMinimumSpacing +
                         QFontMetricsF(appFont(kValuePoints, QFont::Normal)).horizontalAdvance(valueText) + kSpacing + arrowWidth();
    return QSize(int(std::ceil(width)), rowHeight());
}

QString ContactLinkRow::shownValue() const
{
    return fittedValue(titleText, failed ? L(kOpenFailed) : valueText, width(), arrowWidth(), kSpacing);
}

void ContactLinkRow::paintTexts(QPainter& painter, const QWidget& row, const QString& title, const QString& value,
                                double accessoryWidth, double spacing)
{
    const screens::Appearance appearance = effectiveAppearance(row);
    const bool rtl = row.layoutDirection() == Qt::RightToLeft;
    const QRectF frame(row.rect());
    const Qt::Alignment leading = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    const Qt::Alignment trailing = (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;

    painter.setFont(appFont(kTitlePoints, QFont::Normal));
    painter.setPen(DynamicColor::label().resolved(appearance));
    painter.drawText(frame, leading | Qt::TextSingleLine, title);

    QRectF valueFrame = frame;
    // Must keep the same accessory width and spacing as fittedValue, or the cut text would not
    // match its frame. With no accessory the spacing is dropped too.
    const double reserved = accessoryWidth > 0 ? accessoryWidth + spacing : 0;
    // Right to left, the accessory stands at the left edge, so the reserved strip is taken from
    // that side.
    if (rtl) valueFrame.setLeft(frame.left() + reserved);
    else valueFrame.setRight(frame.right() - reserved);
    painter.setFont(appFont(kValuePoints, QFont::Normal));
    painter.setPen(DynamicColor::secondaryLabel().resolved(appearance));
    painter.drawText(valueFrame, trailing | Qt::TextSingleLine, fittedValue(title, value, frame.width(), accessoryWidth, spacing));
}

void ContactLinkRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so the pressed look dims the texts and the arrow together.
    if (isDown()) painter.setOpacity(0.7);
    paintTexts(painter, *this, titleText, failed ? L(kOpenFailed) : valueText, arrowWidth(), kSpacing);
    painter.setFont(screens::SystemSymbols::font(kArrowPoints, QFont::DemiBold));
    painter.setPen(DynamicColor::label().opacity(kTertiaryOpacity).resolved(effectiveAppearance(*this)));
    // The arrow points forward: up and to the leading side's opposite, mirrored right to left.
    const double side = arrowWidth();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF arrow(rtl ? 0 : width() - side, 0, side, height());
    // Moving the origin to the arrow's centre makes the mirroring below turn the glyph in place.
    // Scaling about the row's own origin would throw it outside the row.
    painter.translate(arrow.center());
    if (rtl) painter.scale(-1, 1);
    painter.drawText(arrow.translated(-arrow.center()), Qt::AlignCenter, arrowGlyph());
}

} // namespace velmor
