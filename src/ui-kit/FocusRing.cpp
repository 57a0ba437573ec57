#include "ui-kit/FocusRing.h"

#include "platform/screens/Screens.h"
#include "ui-kit/DynamicColor.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace velmor {

FocusRing::FocusRing(QWidget& view) : QWidget(&view)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    connect(qApp, &QApplication::focusChanged, this, [this] { update(); });
    place();
}

void FocusRing::place()
{
    setGeometry(parentWidget()->rect());
    raise();
}

std::optional<QRectF> FocusRing::ringFrame() const
{
    QWidget* view = parentWidget();
    // The focused control of the window (what keys reach), wherever the window's focus is kept.
    QWidget* focused = window()->focusWidget();
    if (!focused || focused == view || !view->isAncestorOf(focused) || !focused->isVisibleTo(view)) return std::nullopt;
    const QRectF control(QPointF(focused->mapTo(view, QPoint(0, 0))), QSizeF(focused->size()));
    return control.adjusted(-kWidth, -kWidth, kWidth, kWidth);
}

void FocusRing::paintEvent(QPaintEvent*)
{
    const std::optional<QRectF> ring = ringFrame();
    if (!ring) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The control's own corners, as near as a ring around its frame comes: a pill for a small
    // control, gently rounded for a larger one.
    const double radius = std::min(8.0, std::min(ring->width(), ring->height()) / 2 - kWidth) + kWidth;
    QPainterPath outer;
    outer.addRoundedRect(*ring, radius, radius);
    QPainterPath inner;
    inner.addRoundedRect(ring->adjusted(kWidth, kWidth, -kWidth, -kWidth), radius - kWidth, radius - kWidth);
    painter.fillPath(outer.subtracted(inner), withOpacity(screens::accentColor(), 0.5));
}

} // namespace velmor
