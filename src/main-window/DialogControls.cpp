#include "main-window/DialogControls.h"

#include "platform/screens/SystemFont.h"
#include "platform/screens/SystemSymbols.h"
#include "services/Localization.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/InputFieldBackground.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace velmor {

void prepareDialogPainter(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

void paintDialogHeader(QPainter& painter, const QString& title, double points, double width, double dividerY,
                       screens::Appearance appearance)
{
    const QColor primary = DynamicColor::label().resolved(appearance);
    painter.setPen(primary);
    painter.setFont(screens::systemFont(points, QFont::DemiBold));
    painter.drawText(QRectF(20, 14, width - 40, 20), Qt::AlignLeading | Qt::AlignVCenter, title);
    painter.fillRect(QRectF(0, dividerY, width, 1), withOpacity(primary, 0.1));
}

void paintSearchBox(QPainter& painter, const QRectF& box, const QString& text, screens::Appearance appearance)
{
    const QColor primary = DynamicColor::label().resolved(appearance);
    const QColor secondary = DynamicColor::secondaryLabel().resolved(appearance);
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    painter.fillPath(shape, inputFieldBackground(appearance));
    painter.setPen(secondary);
    painter.setFont(screens::SystemSymbols::font(12, QFont::Normal));
    painter.drawText(QRectF(box.left() + 8, box.top(), 14, box.height()), Qt::AlignCenter,
                     QString(screens::SystemSymbols::glyph(QStringLiteral("magnifyingglass")).value_or(QChar())));
    painter.setFont(screens::systemFont(13, QFont::Normal));
    painter.setPen(text.isEmpty() ? secondary : primary);
    painter.drawText(box.adjusted(28, 0, -8, 0), Qt::AlignLeading | Qt::AlignVCenter,
                     text.isEmpty() ? L(QStringLiteral("搜索 App...")) : text);
}

QRectF footerButtonFrame(QSizeF dialogSize, int positionFromRight)
{
    constexpr double width = 64, spacing = 8;
    return {dialogSize.width() - 20 - width - positionFromRight * (width + spacing), dialogSize.height() - 12 - 24, width, 24};
}

void paintDialogButton(QPainter& painter, const QRectF& frame, const QString& title, bool isDefault, bool enabled,
                       screens::Appearance appearance)
{
    const QColor primary = DynamicColor::label().resolved(appearance);
    const bool filled = isDefault && enabled;
    QPainterPath button;
    button.addRoundedRect(frame, 6, 6);
    painter.fillPath(button, filled ? DynamicColor::systemBlue().resolved(appearance) : withOpacity(primary, 0.08));
    painter.setPen(filled ? QColor(Qt::white) : withOpacity(primary, enabled ? 1.0 : 0.35));
    painter.drawText(frame, Qt::AlignCenter, title);
}

void clickChild(QWidget& child, QPointF inParent)
{
    const QPointF at = inParent - QPointF(child.pos());
    QMouseEvent down(QEvent::MouseButtonPress, at, child.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent up(QEvent::MouseButtonRelease, at, child.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(&child, &down);
    QCoreApplication::sendEvent(&child, &up);
}

} // namespace velmor
