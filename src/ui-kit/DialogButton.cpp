/*
 * Joins Qt's button behaviour to the look of a style. body() builds a fresh value from the text,
 * the down state and the enabled state, and both sizeHint() and paintEvent() work from it, so no
 * drawing state is cached.
 */
#include "ui-kit/DialogButton.h"

#include "platform/screens/Screens.h"
#include "ui-kit/ViewAppearance.h"

#include <QPainter>

#include <cmath>

namespace velmor {

DialogButton::DialogButton(const QString& label, DialogButtonStyle style, QWidget* parent)
    : QAbstractButton(parent), buttonStyle(style)
{
    setText(label);
    setAttribute(Qt::WA_TranslucentBackground);
    // Fixed, so a layout keeps the button at sizeHint() instead of stretching it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Owned by the button.
    new AppearanceObserver(*this, [this] { update(); });
}

DialogButtonBody DialogButton::body() const
{
    return buttonStyle.makeBody({text(), isDown()}, isEnabled());
}

QSize DialogButton::sizeHint() const
{
    const QSizeF size = body().size();
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

void DialogButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    body().paint(painter, QRectF(rect()), effectiveAppearance(*this), screens::accentColor());
}

} // namespace velmor
