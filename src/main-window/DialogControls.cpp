/*
 * Draws the parts the dialogs share (painter setup, header, footer buttons) and forwards clicks to
 * child widgets. footerButtonFrame takes its widths from dialogButtonWidth, so where Cancel lies
 * depends on how wide the translated Save title is. paintDialogButton sets no font: the painter
 * must already carry the 13-point normal font that dialogButtonWidth measures with, or a title may
 * not fit its frame.
 */
#include "main-window/DialogControls.h"

#include "platform/screens/SystemFont.h"
#include "services/Localization.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/LayoutDirection.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <cmath>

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

// Walks inwards from 20 short of the right edge, past the buttons before this one, and mirrors the
// result last. In a 440 × 460 dialog with short titles Save starts at 420 - 64 = 356 and Cancel at
// 420 - 72 - 64 = 284, both at y = 460 - 12 - 24 = 424.
QRectF footerButtonFrame(QSizeF dialogSize, int positionFromRight, Qt::LayoutDirection direction)
{
    constexpr double minimumWidth = 64, spacing = 8;
    // The titles must be the ones the dialog paints, since the frames are sized for them. A
    // position other than 0 is measured as Cancel.
    const auto width = [](int position) {
        return dialogButtonWidth(L(position == 0 ? QStringLiteral("保存") : QStringLiteral("取消")), minimumWidth);
    };
    double right = dialogSize.width() - 20;
    for (int position = 0; position < positionFromRight; ++position) right -= width(position) + spacing;
    const double own = width(positionFromRight);
    return inDirection({right - own, dialogSize.height() - 12 - 24, own, 24}, dialogSize.width(), direction);
}

double dialogButtonWidth(const QString& title, double minimum)
{
    constexpr double padding = 10;
    // Rounded up before the padding is added: an advance of 50.2 gives 51 + 20 = 71, while one of
    // 30 gives 50 and a minimum of 64 wins.
    return std::max(minimum, std::ceil(QFontMetricsF(screens::systemFont(13, QFont::Normal)).horizontalAdvance(title)) + 2 * padding);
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
    // A mouse event carries its position in the receiver's coordinates: (50, 70) on a child at
    // (20, 59) becomes (30, 11).
    const QPointF at = inParent - QPointF(child.pos());
    QMouseEvent down(QEvent::MouseButtonPress, at, child.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent up(QEvent::MouseButtonRelease, at, child.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
    // sendEvent delivers at once, so the press is handled before the release goes out and both
    // events can live on the stack.
    QCoreApplication::sendEvent(&child, &down);
    QCoreApplication::sendEvent(&child, &up);
}

} // namespace velmor
