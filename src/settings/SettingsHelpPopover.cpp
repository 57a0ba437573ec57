/*
 * Shows a help text in a popup bubble whose arrow tip stays at a fixed global point. present
 * stores the tip, and layOut derives size and position from the tip and the wrapped text, so a new
 * text moves the top edge and not the arrow. Measuring and painting share wrap, which keeps the
 * drawn lines in step with the measured height. Closing is reported from the hide event.
 */
#include "settings/SettingsHelpPopover.h"

#include "ui-kit/AppFont.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/ViewAppearance.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace velmor {

SettingsHelpPopover::SettingsHelpPopover(QWidget* owner)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint), button(owner)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(appFont(kTextPoints, QFont::Normal));
}

void SettingsHelpPopover::setText(const QString& text)
{
    helpText = text;
    // While hidden the text is just stored; present lays it out before showing.
    if (isVisible()) layOut();
}

int SettingsHelpPopover::wrap(QTextLayout& layout) const
{
    QTextOption option(Qt::AlignLeading | Qt::AlignTop);
    // Breaks inside a word when it is wider than the column, so a long unbroken text cannot run
    // out of the bubble.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFont(font());
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(kTextWidth);
        if (y > 0) y += kLineSpacing;
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return int(std::ceil(y));
}

int SettingsHelpPopover::textHeight() const
{
    QTextLayout layout(helpText);
    return wrap(layout);
}

void SettingsHelpPopover::present(QPoint arrowTip)
{
    tip = arrowTip;
    layOut();
    show();
}

void SettingsHelpPopover::layOut()
{
    const QSize size(kTextWidth + 2 * kPadding, textHeight() + 2 * kPadding + kArrowHeight);
    // Centres the bubble on the tip and puts its bottom edge there. A text 30 high makes it 244 by
    // 62 (30 + 24 + 8), so a tip at (500, 300) places the corner at (378, 238).
    setGeometry(QRect(QPoint(tip.x() - size.width() / 2, tip.y() - size.height()), size));
    update();
}

void SettingsHelpPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const screens::Appearance appearance = effectiveAppearance(*this);
    const bool dark = appearance == screens::Appearance::dark;
    // The half-point inset centres the 1-point outline within the widget, so its outer edge is not
    // cut off.
    const QRectF body(0.5, 0.5, width() - 1, height() - kArrowHeight - 1);
    const double cx = width() / 2.0;
    QPainterPath bubble;
    bubble.addRoundedRect(body, kCornerRadius, kCornerRadius);
    QPainterPath arrow;
    // The arrow's base lies 1 point inside the body, so the two shapes overlap and unite into one
    // outline with no line across the joint.
    arrow.moveTo(cx - kArrowHalfWidth, body.bottom() - 1);
    arrow.lineTo(cx, height() - 0.5);
    arrow.lineTo(cx + kArrowHalfWidth, body.bottom() - 1);
    arrow.closeSubpath();
    painter.setPen(QPen(dark ? QColor::fromRgbF(1, 1, 1, 0.14f) : QColor::fromRgbF(0, 0, 0, 0.12f), 1));
    painter.setBrush(dark ? QColor(0x2C, 0x2C, 0x2E) : QColor(0xF6, 0xF6, 0xF6));
    painter.drawPath(bubble.united(arrow));

    QTextLayout layout(helpText);
    wrap(layout);
    painter.setPen(DynamicColor::secondaryLabel().resolved(appearance));
    layout.draw(&painter, QPointF(kPadding, kPadding));
}

void SettingsHelpPopover::mousePressEvent(QMouseEvent* event)
{
    const QPoint global = event->globalPosition().toPoint();
    // Qt hands the press that closes a popup on to the widget below. On the button that would
    // reopen the help, so the replay is turned off before the base class handles the press and
    // closes the popup.
    if (button && QRect(button->mapToGlobal(QPoint(0, 0)), button->size()).contains(global))
        setAttribute(Qt::WA_NoMouseReplay);
    QWidget::mousePressEvent(event);
}

void SettingsHelpPopover::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Runs after the base class is done, for a click outside as well as for close().
    if (onClosed) onClosed();
}

} // namespace velmor
