/*
 * Draws one line of text centred in a key cap, fitting the label to the box width on each paint
 * and shrinking the font by the scale that the fit returned.
 */
#include "tutorial/MainKeycapView.h"

#include "ui-kit/AppFont.h"

#include <QPainter>

namespace velmor {

namespace {

QFont mainKeycapFont() { return appFont(22, QFont::DemiBold); }

} // namespace

MainKeycapView::MainKeycapView(QString label, bool highlight, QWidget* parent)
    : KeycapView(highlight, parent), text(std::move(label))
{
}

void MainKeycapView::setLabel(const QString& label)
{
    if (label == text) return;
    text = label;
    update();
}

KeycapView::FittedText MainKeycapView::fittedLabel() const { return fit(text, mainKeycapFont(), kBox.width(), 0.6); }

void MainKeycapView::paintContent(QPainter& painter, const QRectF& box, const QColor& textColor)
{
    if (text.isEmpty()) return;
    const FittedText fitted = fittedLabel();
    // Measuring and drawing must start from the same font, or the scale would no longer fit the
    // text.
    painter.setFont(scaledFont(mainKeycapFont(), fitted.scale));
    painter.setPen(textColor);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, fitted.text);
}

} // namespace velmor
