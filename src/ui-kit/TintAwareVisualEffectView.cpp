#include "ui-kit/TintAwareVisualEffectView.h"

#include "ui-kit/ContinuousCorners.h"
#include "ui-kit/GlassTintView.h"
#include "ui-kit/ViewAppearance.h"

#include <QPainter>
#include <QResizeEvent>

namespace velmor {

using screens::Appearance;
using screens::VisualEffectMaterial;

TintAwareVisualEffectView::TintAwareVisualEffectView(QWidget* parent) : screens::VisualEffectView(parent)
{
    new AppearanceObserver(*this, [this] { viewDidChangeEffectiveAppearance(); });
}

Appearance TintAwareVisualEffectView::effectiveAppearance() const { return velmor::effectiveAppearance(*this); }

QColor TintAwareVisualEffectView::materialColor(VisualEffectMaterial material, Appearance appearance)
{
    const bool dark = appearance == Appearance::dark;
    switch (material) {
    case VisualEffectMaterial::hudWindow:
    case VisualEffectMaterial::fullScreenUI: return dark ? QColor(30, 30, 34, 205) : QColor(238, 238, 242, 205);
    case VisualEffectMaterial::toolTip:
    case VisualEffectMaterial::menu:
    case VisualEffectMaterial::popover: return dark ? QColor(42, 42, 46, 220) : QColor(246, 246, 248, 220);
    case VisualEffectMaterial::selection: return dark ? QColor(10, 132, 255, 150) : QColor(0, 122, 255, 150);
    case VisualEffectMaterial::sidebar:
    case VisualEffectMaterial::underWindowBackground: return dark ? QColor(36, 36, 40, 190) : QColor(232, 232, 236, 190);
    default: return dark ? QColor(40, 40, 42, 215) : QColor(236, 236, 238, 215);
    }
}

void TintAwareVisualEffectView::viewDidChangeEffectiveAppearance()
{
    update();
    if (!tintView || !resolveTintColor) return;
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
        const QPainterPath own = glass->clipShape().translated(-QPointF(view.mapTo(glass, QPoint(0, 0))));
        shape = shape ? shape->intersected(own) : own;
    }
    return shape;
}

void TintAwareVisualEffectView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(clipShape(), materialColor(material, effectiveAppearance()));
}

void TintAwareVisualEffectView::resizeEvent(QResizeEvent* event)
{
    // The tint view fills the glass and resizes with it in both directions.
    if (tintView) tintView->setGeometry(QRect(QPoint(0, 0), event->size()));
    screens::VisualEffectView::resizeEvent(event);
}

} // namespace velmor
