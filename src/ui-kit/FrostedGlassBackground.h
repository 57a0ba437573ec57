#pragma once
// Content on frosted glass: a visual-effect root (TintAwareVisualEffectView) with a tint view over
// its material and a hosting view for the content over that. The tint is the caller's colour or a
// veil for the appearance (black 25 % in dark, white 80 % in light), resolved for the appearance the
// glass draws in and re-applied whenever that appearance changes. The glass may force a named
// appearance on itself and everything inside, and round and clip its corners.
//
// A value, like the view it describes: makeView() builds the view tree once, updateView() brings an
// existing tree up to date with a new value (material, emphasis, tint and content; the appearance
// and the corner radius stay as created). An appearance change re-resolves the tint of the latest
// value the glass was given. Main thread.

#include "platform/screens/VisualEffectMaterial.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/GlassHostingView.h"
#include "ui-kit/GlassTintView.h"
#include "ui-kit/TintAwareVisualEffectView.h"
#include "ui-kit/ViewAppearance.h"

#include <QVBoxLayout>

#include <optional>

namespace velmor {

namespace FrostedGlass {

// The veil used when no tint is given.
DynamicColor defaultTint();
// `tint` (or the veil) resolved for the appearance `view` draws in.
QColor resolvedTintColor(const std::optional<DynamicColor>& tint, const TintAwareVisualEffectView& view);
// Points the root's re-resolution at `tint`; the callback watches the root and keeps a copy of
// the tint only.
void installTintResolver(TintAwareVisualEffectView& view, const std::optional<DynamicColor>& tint);
// The root and its tint view, before any content.
TintAwareVisualEffectView* makeRoot(screens::VisualEffectMaterial material, bool isEmphasized,
                                    std::optional<double> cornerRadius, std::optional<screens::Appearance> appearanceName,
                                    const std::optional<DynamicColor>& tint, QWidget* parent);
// Material, emphasis and tint of a new value.
void updateRoot(TintAwareVisualEffectView& view, screens::VisualEffectMaterial material, bool isEmphasized,
                const std::optional<DynamicColor>& tint);
// The last child view of the root (where the content's hosting view lives).
QWidget* lastSubview(const QWidget& view);
// For each dimension, the proposed value when given, else the root's fitting size.
QSize sizeThatFits(std::optional<int> width, std::optional<int> height, const TintAwareVisualEffectView& view);

} // namespace FrostedGlass

template <class Content>
struct FrostedGlassBackground {
    Content content;
    screens::VisualEffectMaterial material = screens::VisualEffectMaterial::hudWindow;
    std::optional<DynamicColor> tint;
    bool isEmphasized = false;
    std::optional<double> cornerRadius;
    std::optional<screens::Appearance> appearanceName;

    bool operator==(const FrostedGlassBackground&) const = default;

    using Hosting = GlassHostingView<Content>;

    QColor resolvedTintColor(const TintAwareVisualEffectView& view) const
    {
        return FrostedGlass::resolvedTintColor(tint, view);
    }

    TintAwareVisualEffectView* makeView(QWidget* parent = nullptr) const
    {
        TintAwareVisualEffectView* view =
            FrostedGlass::makeRoot(material, isEmphasized, cornerRadius, appearanceName, tint, parent);
        auto* hosting = new Hosting(content, view);
        auto* layout = new QVBoxLayout(view);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(hosting);
        return view;
    }

    void updateView(TintAwareVisualEffectView& view) const
    {
        FrostedGlass::updateRoot(view, material, isEmphasized, tint);
        if (auto* hosting = dynamic_cast<Hosting*>(FrostedGlass::lastSubview(view))) hosting->setRootView(content);
    }

    QSize sizeThatFits(std::optional<int> width, std::optional<int> height, const TintAwareVisualEffectView& view) const
    {
        return FrostedGlass::sizeThatFits(width, height, view);
    }
};

} // namespace velmor
