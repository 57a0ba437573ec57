/*
 * Implements a button that is only a symbol: each paint looks the glyph up by name and draws it
 * centred in the secondary label colour, resolved for the current appearance, so an appearance
 * change needs no more than a repaint.
 */
#include "settings/SettingsSymbolButton.h"

#include "platform/screens/SystemSymbols.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/ViewAppearance.h"

#include <QPainter>

namespace velmor {

SettingsSymbolButton::SettingsSymbolButton(QString symbol, double pointSize, QFont::Weight fontWeight, QSize frame,
                                           QWidget* parent)
    : QAbstractButton(parent), symbolName(std::move(symbol)), points(pointSize), weight(fontWeight), side(frame)
{
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    new AppearanceObserver(*this, [this] { update(); });
}

void SettingsSymbolButton::paintEvent(QPaintEvent*)
{
    const std::optional<QChar> glyph = screens::SystemSymbols::glyph(symbolName);
    // A name without a glyph leaves the button blank, yet it still takes clicks and the focus.
    if (!glyph) return;
    QPainter painter(this);
    if (isDown()) painter.setOpacity(0.6);
    painter.setFont(screens::SystemSymbols::font(points, weight));
    painter.setPen(DynamicColor::secondaryLabel().resolved(effectiveAppearance(*this)));
    painter.drawText(QRectF(rect()), Qt::AlignCenter, QString(*glyph));
}

} // namespace velmor
