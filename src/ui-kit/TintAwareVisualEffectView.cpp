/*
 * Fills the glass in its clip shape and keeps that fill and the tint in step with the appearance.
 * The observer made in the constructor calls viewDidChangeEffectiveAppearance() on a change;
 * clipShape() gives the one outline that painting, the window's drawn outline and
 * enclosingGlassShape() share.
 */
#include "ui-kit/TintAwareVisualEffectView.h"

#include "platform/screens/DrawnOutline.h"
#include "ui-kit/ContinuousCorners.h"
#include "ui-kit/GlassTintView.h"
#include "ui-kit/ViewAppearance.h"

#include <QPainter>
#include <QResizeEvent>

namespace velmor {

using screens::Appearance;

TintAwareVisualEffectView::TintAwareVisualEffectView(QWidget* parent) : screens::VisualEffectView(parent)
{
    // The observer makes itself a child of this view, so it is deleted with it and needs no member
    // here.
    new AppearanceObserver(*this, [this] { viewDidChangeEffectiveAppearance(); });
    // As a window's content, the glass is what the window draws.
    screens::setDrawnOutline(*this, [this] { return screens::outlineOf(clipShape()); });
}

Appearance TintAwareVisualEffectView::effectiveAppearance() const { return velmor::effectiveAppearance(*this); }

void TintAwareVisualEffectView::viewDidChangeEffectiveAppearance()
{
    update();
    if (!tintView || !resolveTintColor) return;
    // With no colour from the resolver the tint view keeps the one it has.
    if (std::optional<QColor> color = resolveTintColor()) {
        if (auto* layer = qobject_cast<GlassTintView*>(tintView.data())) layer->setBackgroundColor(*color);
    }
}

QPainterPath TintAwareVisualEffectView::clipShape() const
{
    return continuousRoundedRect(QRectF(rect()), cornerRadius.value_or(0));
}

std::optional<QPainterPath> TintAwareVisualEffectView::enclosingGlassShape(const QWidget& view)
{
    std::optional<QPainterPath> shape;
    for (const QWidget* w = &view; w; w = w->parentWidget()) {
        const auto* glass = dynamic_cast<const TintAwareVisualEffectView*>(w);
        if (!glass || !glass->cornerRadius) continue;
        // Moves the glass's shape into the view's coordinates: for a view at (10, 20) in the
        // glass, the glass's top left corner lands at (-10, -20).
        const QPainterPath own = glass->clipShape().translated(-QPointF(view.mapTo(glass, QPoint(0, 0))));
        shape = shape ? shape->intersected(own) : own;
    }
    return shape;
}

void TintAwareVisualEffectView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(clipShape(), fillColor(material, drawingAppearance()));
}

void TintAwareVisualEffectView::resizeEvent(QResizeEvent* event)
{
    // The tint view fills the glass and resizes with it in both directions.
    if (tintView) tintView->setGeometry(QRect(QPoint(0, 0), event->size()));
    screens::VisualEffectView::resizeEvent(event);
}

} // namespace velmor
