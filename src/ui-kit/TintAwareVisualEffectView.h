#pragma once
// The root of a frosted glass: a visual-effect view that re-applies its tint whenever the
// appearance it draws in changes. Here the material is a translucent fill of its own for the
// appearance (nothing behind the window is blurred); the tint view lies over it and the content
// over that. With a corner radius the glass, its tint and its content are clipped to the continuous
// rounded shape. Main thread.

#include "platform/screens/Appearance.h"
#include "platform/screens/VisualEffectView.h"

#include <QColor>
#include <QPainterPath>
#include <QPointer>

#include <functional>
#include <optional>

namespace velmor {

class TintAwareVisualEffectView : public screens::VisualEffectView {
public:
    explicit TintAwareVisualEffectView(QWidget* parent = nullptr);

    // The view that carries the tint colour; the root owns it as a child and only watches it here.
    QPointer<QWidget> tintView;
    // Produces the tint colour to apply; answers none once the glass is gone.
    std::function<std::optional<QColor>()> resolveTintColor;
    // Set at creation: the corner radius the glass and everything inside it are clipped to.
    std::optional<double> cornerRadius;

    screens::Appearance effectiveAppearance() const;
    screens::Appearance drawingAppearance() const override { return effectiveAppearance(); }

    // The appearance it draws in changed: redraw the material, then re-apply the tint.
    void viewDidChangeEffectiveAppearance();

    // The shape in the root's coordinates (the whole rectangle without a radius).
    QPainterPath clipShape() const;
    // The rounded shape of every glass root that `view` lies in, intersected, in the view's
    // coordinates; none when no enclosing glass has a corner radius.
    static std::optional<QPainterPath> enclosingGlassShape(const QWidget& view);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace velmor
