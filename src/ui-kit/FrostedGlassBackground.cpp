/*
 * Builds and updates the parts of the glass that do not depend on the content type: the effect
 * root, the tint view over it and the callback that resolves the tint again. makeRoot() sets all
 * of these up, and updateRoot() changes them in place. Both apply the tint at once and then
 * install a resolver for that same tint, so the two stay in step.
 */
#include "ui-kit/FrostedGlassBackground.h"

#include <QLayout>

namespace velmor::FrostedGlass {

DynamicColor defaultTint() { return DynamicColor(QColor::fromRgbF(1, 1, 1, 0.8f), QColor::fromRgbF(0, 0, 0, 0.25f)); }

QColor resolvedTintColor(const std::optional<DynamicColor>& tint, const TintAwareVisualEffectView& view)
{
    return tint.value_or(defaultTint()).resolved(view.effectiveAppearance());
}

void installTintResolver(TintAwareVisualEffectView& view, const std::optional<DynamicColor>& tint)
{
    // An appearance change re-resolves the tint the glass was given last, so a caller that changed
    // it never sees the first one come back when the system switches between light and dark.
    view.resolveTintColor = [glass = QPointer<TintAwareVisualEffectView>(&view), tint]() -> std::optional<QColor> {
        // The callback is stored in the view it reads, so it holds a QPointer, which turns null
        // once the view is destroyed.
        if (!glass) return std::nullopt;
        return resolvedTintColor(tint, *glass);
    };
}

TintAwareVisualEffectView* makeRoot(screens::VisualEffectMaterial material, bool isEmphasized,
                                    std::optional<double> cornerRadius, std::optional<screens::Appearance> appearanceName,
                                    const std::optional<DynamicColor>& tint, QWidget* parent)
{
    auto* view = new TintAwareVisualEffectView(parent);
    view->material = material;
    view->blendingMode = screens::VisualEffectBlendingMode::behindWindow;
    view->state = screens::VisualEffectState::active;
    // Must come before the tint is resolved below, which reads the view's effective appearance.
    if (appearanceName) setForcedAppearance(*view, appearanceName);
    view->isEmphasized = isEmphasized;
    view->cornerRadius = cornerRadius;

    auto* tintView = new GlassTintView(view);
    tintView->setGeometry(view->rect());
    tintView->setBackgroundColor(resolvedTintColor(tint, *view));
    view->tintView = tintView;
    installTintResolver(*view, tint);
    return view;
}

void updateRoot(TintAwareVisualEffectView& view, screens::VisualEffectMaterial material, bool isEmphasized,
                const std::optional<DynamicColor>& tint)
{
    view.material = material;
    view.isEmphasized = isEmphasized;
    // The cast gives null if the tint view is gone or of another type, and the colour step is then
    // skipped.
    if (auto* tintView = qobject_cast<GlassTintView*>(view.tintView.data())) tintView->setBackgroundColor(resolvedTintColor(tint, view));
    installTintResolver(view, tint);
    view.update();
}

// Relies on child order: the tint view is created first and the hosting view after it. Before
// content is added this returns the tint view, and null for a view without children.
QWidget* lastSubview(const QWidget& view)
{
    const QList<QWidget*> children = view.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    return children.isEmpty() ? nullptr : children.back();
}

QSize sizeThatFits(std::optional<int> width, std::optional<int> height, const TintAwareVisualEffectView& view)
{
    // The layout exists only once content was added; until then the view's own hint stands in. A
    // proposed width of 300 with no height gives 300 by the fitting height.
    const QSize fitting = view.layout() ? view.layout()->sizeHint() : view.sizeHint();
    return QSize(width.value_or(fitting.width()), height.value_or(fitting.height()));
}

} // namespace velmor::FrostedGlass
