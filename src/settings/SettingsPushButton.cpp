/*
 * Sizes a button to its title and paints it in layers: the shared bezel, a dark veil while the
 * button is held down, then the title on top.
 */
#include "settings/SettingsPushButton.h"

#include "settings/SettingsBezel.h"
#include "ui-kit/AppFont.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/ViewAppearance.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace velmor {

SettingsPushButton::SettingsPushButton(const QString& title, QWidget* parent) : QAbstractButton(parent)
{
    setText(title);
    appFont(*this, kTextPoints, QFont::Normal);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    new AppearanceObserver(*this, [this] { update(); });
}

QSize SettingsPushButton::sizeHint() const
{
    const double width = QFontMetricsF(font()).horizontalAdvance(text());
    // The width is rounded up so that the title is not cut: an advance of 40.3 gives 41 + 18 = 59.
    return QSize(int(std::ceil(width)) + 2 * kHorizontalPadding, kHeight);
}

void SettingsPushButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The bezel comes first because it lies under everything else, and its call also returns the
    // appearance for which the title colour is resolved.
    const screens::Appearance appearance = paintControlBezel(painter, *this, kCornerRadius);
    if (isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.08f));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    }
    painter.setPen(DynamicColor::label().resolved(appearance));
    painter.setFont(font());
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
}

} // namespace velmor
