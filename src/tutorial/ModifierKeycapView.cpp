#include "tutorial/ModifierKeycapView.h"

#include "ui-kit/AppFont.h"

#include <QFontMetricsF>
#include <QPainter>

namespace velmor {

namespace {

constexpr double kModifierMinimumScale = 0.7;
// A PC keyboard's cap carries the key's name where a Mac's has its symbol ("Super", "Ctrl"): a word
// shrinks further than a symbol ever needs to, and keeps clear of the cap's sides.
constexpr double kWordMinimumScale = 0.5;
constexpr double kWordSideMargin = 5;
constexpr double kSymbolNameSpacing = 2;

QFont symbolFont() { return appFont(22, QFont::Normal); }
QFont nameFont() { return appFont(10, QFont::Medium); }

} // namespace

ModifierKeycapView::ModifierKeycapView(QString symbol, QString name, bool highlight, QWidget* parent)
    : KeycapView(highlight, parent), symbolText(std::move(symbol)), nameText(std::move(name))
{
}

void ModifierKeycapView::setSymbolAndName(const QString& symbol, const QString& name)
{
    if (symbol == symbolText && name == nameText) return;
    symbolText = symbol;
    nameText = name;
    update();
}

KeycapView::FittedText ModifierKeycapView::fittedSymbol() const
{
    if (symbolText.size() <= 1) return fit(symbolText, symbolFont(), kBox.width(), kModifierMinimumScale);
    return fit(symbolText, symbolFont(), kBox.width() - 2 * kWordSideMargin, kWordMinimumScale);
}

KeycapView::FittedText ModifierKeycapView::fittedName() const
{
    return fit(nameText, nameFont(), kBox.width(), kModifierMinimumScale);
}

void ModifierKeycapView::paintContent(QPainter& painter, const QRectF& box, const QColor& textColor)
{
    // The two lines stand as one block centred in the cap.
    struct Line {
        FittedText fitted;
        QFont font;
        double height = 0;
    };
    Line lines[2] = {{fittedSymbol(), symbolFont()}, {fittedName(), nameFont()}};
    double total = 0;
    for (Line& line : lines) {
        line.font = scaledFont(line.font, line.fitted.scale);
        line.height = line.fitted.text.isEmpty() ? 0 : QFontMetricsF(line.font).height();
        total += line.height;
    }
    if (lines[0].height > 0 && lines[1].height > 0) total += kSymbolNameSpacing;
    double y = box.center().y() - total / 2;
    painter.setPen(textColor);
    for (const Line& line : lines) {
        if (line.height <= 0) continue;
        painter.setFont(line.font);
        painter.drawText(QRectF(box.left(), y, box.width(), line.height), Qt::AlignCenter | Qt::TextSingleLine,
                         line.fitted.text);
        y += line.height + kSymbolNameSpacing;
    }
}

} // namespace velmor
