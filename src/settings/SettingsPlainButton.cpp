/*
 * Draws a button entirely from its title and a fixed Style. sizeHint and paintEvent use the same
 * font and insets, so the title gets the room that was measured for it. Colours are resolved at
 * paint time, which lets a change of appearance get by with a repaint.
 */
#include "settings/SettingsPlainButton.h"

#include "ui-kit/AppFont.h"
#include "ui-kit/ContinuousCorners.h"
#include "ui-kit/ViewAppearance.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace velmor {

SettingsPlainButton::SettingsPlainButton(const QString& title, Style style, QWidget* parent)
    : QAbstractButton(parent), look(std::move(style))
{
    setText(title);
    appFont(*this, look.points, look.weight);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    new AppearanceObserver(*this, [this] { update(); });
}

QSize SettingsPlainButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Rounds the text up before adding the insets so the title is not clipped: 40.2 wide with 8 on
    // each side gives 41 + 16 = 57.
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + look.insets.left() + look.insets.right(),
                 int(std::ceil(metrics.height())) + look.insets.top() + look.insets.bottom());
}

void SettingsPlainButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so the capsule and the title dim together.
    if (isDown()) painter.setOpacity(0.6);
    const screens::Appearance appearance = effectiveAppearance(*this);
    const QRectF frame(rect());
    // Half the height as radius makes the ends round. The fill covers the insets too and comes
    // first, under the title.
    if (look.capsule) painter.fillPath(continuousRoundedRect(frame, frame.height() / 2), look.capsule->resolved(appearance));
    painter.setFont(font());
    painter.setPen(look.color.resolved(appearance));
    painter.drawText(frame.marginsRemoved(QMarginsF(look.insets)), Qt::AlignCenter | Qt::TextSingleLine, text());
}

} // namespace velmor
