#include "ui-kit/PictureLabel.h"

#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>

namespace velmor {

PictureLabel::PictureLabel(QWidget* parent) : QLabel(parent) {}

PictureLabel::PictureLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

bool PictureLabel::drawsPlainText() const
{
    if (!pixmap().isNull() || buddy() || frameShape() != QFrame::NoFrame || !styleSheet().isEmpty() ||
        (textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)))
        return false;
    switch (textFormat()) {
    case Qt::PlainText: return true;
    case Qt::AutoText: return !Qt::mightBeRichText(text());
    default: return false;
    }
}

PictureLabel::Look PictureLabel::currentLook(qreal ratio) const
{
    // The colour group a label's text is drawn in: disabled, else that of an active or inactive window.
    const QPalette::ColorGroup group =
        !isEnabled() ? QPalette::Disabled : (isActiveWindow() ? QPalette::Active : QPalette::Inactive);
    return {text(),      font(),   palette().color(group, foregroundRole()), size(),           ratio,
            int(alignment()), wordWrap(), indent(), margin(), contentsMargins(), layoutDirection(), isEnabled()};
}

// What a plain label draws of its text: within its contents less the margin and the indent on the
// sides it is aligned to, in the direction of the text itself.
void PictureLabel::drawText(QPainter& painter) const
{
    const Qt::LayoutDirection direction = text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    const int align = QStyle::visualAlignment(direction, alignment()) | (wordWrap() ? Qt::TextWordWrap : 0);
    QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    if (indent() > 0) {
        if (align & Qt::AlignLeft) area.setLeft(area.left() + indent());
        if (align & Qt::AlignRight) area.setRight(area.right() - indent());
        if (align & Qt::AlignTop) area.setTop(area.top() + indent());
        if (align & Qt::AlignBottom) area.setBottom(area.bottom() - indent());
    }
    QStyleOption option;
    option.initFrom(this);
    painter.setFont(font());
    painter.setPen(option.palette.color(foregroundRole()));
    style()->drawItemText(&painter, area,
                          align | (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft),
                          option.palette, isEnabled(), text(), foregroundRole());
}

void PictureLabel::paintEvent(QPaintEvent* event)
{
    if (!drawsPlainText()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    // The picture is of whole device pixels at the scale the painter draws at (a window's, or an
    // image's the label is rendered into); under a rotation or a stretch the text draws directly.
    const QTransform toDevice = painter.deviceTransform();
    if (toDevice.type() > QTransform::TxScale || toDevice.m11() != toDevice.m22() || toDevice.m11() <= 0) {
        drawText(painter);
        return;
    }
    Look look = currentLook(toDevice.m11());
    if (look.size.isEmpty()) return;
    if (picture.isNull() || look != pictureLook) {
        QImage image((QSizeF(look.size) * look.ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(look.ratio);
        // Fonts resolve their point size against the device: the picture's resolution is the label's.
        image.setDotsPerMeterX(qRound(logicalDpiX() / 0.0254));
        image.setDotsPerMeterY(qRound(logicalDpiY() / 0.0254));
        image.fill(Qt::transparent);
        QPainter into(&image);
        drawText(into);
        into.end();
        picture = std::move(image);
        pictureLook = std::move(look);
    }
    painter.drawImage(QPointF(0, 0), picture);
}

} // namespace velmor
