/*
 * Paints a single colour across the widget, or only across the enclosing glass's shape where one
 * is found.
 */
#include "ui-kit/GlassTintView.h"

#include "ui-kit/TintAwareVisualEffectView.h"

#include <QPainter>

namespace velmor {

GlassTintView::GlassTintView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GlassTintView::setBackgroundColor(const QColor& newColor)
{
    // An unchanged colour costs no repaint, so owners may set it as often as they like.
    if (newColor == color) return;
    color = newColor;
    update();
}

void GlassTintView::paintEvent(QPaintEvent*)
{
    // Fully transparent, as the view starts out: skips the shape lookup too.
    if (color.alpha() == 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (std::optional<QPainterPath> shape = TintAwareVisualEffectView::enclosingGlassShape(*this)) painter.fillPath(*shape, color);
    else painter.fillRect(rect(), color);
}

} // namespace velmor
