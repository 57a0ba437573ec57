/*
 * Paints a flat tint chosen by material and appearance, and names the effect enums' cases as text.
 * Painting has two paths, selected by a flag that overBlackBase stores and paintEvent reads:
 * normally the translucent fill is laid over what is there, but a plain view covering its whole
 * window can paint the opaque equivalent over black. The window therefore has to call
 * overBlackBase before a paint for the flag to match the current geometry.
 */
#include "platform/screens/VisualEffectView.h"

#include "platform/graphics/BandedFill.h"
#include "platform/screens/Screens.h"

#include <QPainter>

#include <typeinfo>

namespace velmor::screens {

QString caseName(VisualEffectMaterial material)
{
    switch (material) {
    case VisualEffectMaterial::titlebar: return QStringLiteral("titlebar");
    case VisualEffectMaterial::selection: return QStringLiteral("selection");
    case VisualEffectMaterial::menu: return QStringLiteral("menu");
    case VisualEffectMaterial::popover: return QStringLiteral("popover");
    case VisualEffectMaterial::sidebar: return QStringLiteral("sidebar");
    case VisualEffectMaterial::headerView: return QStringLiteral("headerView");
    case VisualEffectMaterial::sheet: return QStringLiteral("sheet");
    case VisualEffectMaterial::windowBackground: return QStringLiteral("windowBackground");
    case VisualEffectMaterial::hudWindow: return QStringLiteral("hudWindow");
    case VisualEffectMaterial::fullScreenUI: return QStringLiteral("fullScreenUI");
    case VisualEffectMaterial::toolTip: return QStringLiteral("toolTip");
    case VisualEffectMaterial::contentBackground: return QStringLiteral("contentBackground");
    case VisualEffectMaterial::underWindowBackground: return QStringLiteral("underWindowBackground");
    case VisualEffectMaterial::underPageBackground: return QStringLiteral("underPageBackground");
    }
    // Reached only by a value outside the enum, such as a cast integer; the name is then a null
    // string.
    return {};
}

QString caseName(VisualEffectBlendingMode mode)
{
    return mode == VisualEffectBlendingMode::behindWindow ? QStringLiteral("behindWindow") : QStringLiteral("withinWindow");
}

QString caseName(VisualEffectState state)
{
    switch (state) {
    case VisualEffectState::followsWindowActiveState: return QStringLiteral("followsWindowActiveState");
    case VisualEffectState::active: return QStringLiteral("active");
    case VisualEffectState::inactive: return QStringLiteral("inactive");
    }
    return {};
}

VisualEffectView::VisualEffectView(QWidget* parent) : QWidget(parent)
{
    // Keeps Qt from filling the widget's background first, so the fill's alpha lets what lies
    // beneath show through.
    setAttribute(Qt::WA_TranslucentBackground);
}

QColor VisualEffectView::fillColor(VisualEffectMaterial material, Appearance appearance)
{
    const bool dark = appearance == Appearance::dark;
    // Materials that share a case look identical here. The fourth number is the alpha, equal in
    // both appearances, so switching between dark and light changes the tint but not how much
    // shows through.
    switch (material) {
    case VisualEffectMaterial::hudWindow:
    case VisualEffectMaterial::fullScreenUI: return dark ? QColor(30, 30, 34, 205) : QColor(238, 238, 242, 205);
    case VisualEffectMaterial::toolTip:
    case VisualEffectMaterial::menu:
    case VisualEffectMaterial::popover: return dark ? QColor(42, 42, 46, 220) : QColor(246, 246, 248, 220);
    case VisualEffectMaterial::selection: return dark ? QColor(10, 132, 255, 150) : QColor(0, 122, 255, 150);
    case VisualEffectMaterial::sidebar:
    case VisualEffectMaterial::underWindowBackground: return dark ? QColor(36, 36, 40, 190) : QColor(232, 232, 236, 190);
    // Takes titlebar, headerView, sheet, windowBackground, contentBackground and
    // underPageBackground; a new material without a case of its own lands here too.
    default: return dark ? QColor(40, 40, 42, 215) : QColor(236, 236, 238, 215);
    }
}

Appearance VisualEffectView::drawingAppearance() const { return effectiveAppearance(); }

bool VisualEffectView::overBlackBase(bool blackBase)
{
    // A view of a kind that paints otherwise, or one with part of the window beside it, leaves the
    // window's base alone.
    const QWidget* window = parentWidget();
    // The exact type is compared, so a subclass does not qualify even if it leaves paintEvent
    // alone. The geometry is in the parent's coordinates, hence the parent must itself be the
    // window for the comparison with its rect to mean full cover. isHidden, unlike isVisible, does
    // not depend on the window being shown yet. The result is recomputed in full on each call, so
    // a resize or a false blackBase switches the view back.
    paintsOverBlack = blackBase && typeid(*this) == typeid(VisualEffectView) && window && window->isWindow() &&
                      !isHidden() && geometry() == window->rect();
    return paintsOverBlack;
}

void VisualEffectView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor fill = fillColor(material, drawingAppearance());
    if (paintsOverBlack) {
        // The fill blended over black: its premultiplied colour, as the painter works it out.
        const QRgb overBlack = qPremultiply(fill.rgba64()).toArgb32();
        // Over black only the fill's own share remains, colour times alpha: dark windowBackground
        // (40, 40, 42) at alpha 215 gives 40 * 215 / 255, about 34, and 42 * 215 / 255, about 35,
        // so an opaque (34, 34, 35).
        painter.fillRect(rect(), QColor(qRed(overBlack), qGreen(overBlack), qBlue(overBlack)));
        return;
    }
    graphics::fillInBands(painter, rect(), fill);
}

} // namespace velmor::screens
