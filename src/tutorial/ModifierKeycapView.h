#pragma once
// The key cap of a modifier: its symbol ("⌘", 22 points) over its name ("command", 10-point medium),
// each on one line, shrinking to 0.7 before it is cut; both shown as they are. A PC keyboard's cap
// has the key's name in the symbol's place and nothing under it ("Super"), shrinking to 0.5. Main
// thread.

#include "tutorial/KeycapView.h"

namespace velmor {

class ModifierKeycapView : public KeycapView {
public:
    ModifierKeycapView(QString symbol, QString name, bool highlight, QWidget* parent = nullptr);

    const QString& symbol() const { return symbolText; }
    const QString& name() const { return nameText; }
    void setSymbolAndName(const QString& symbol, const QString& name);
    FittedText fittedSymbol() const;
    FittedText fittedName() const;

protected:
    void paintContent(QPainter& painter, const QRectF& box, const QColor& textColor) override;
    QString contentKey() const override { return symbolText + QLatin1Char('\n') + nameText; }

private:
    QString symbolText;
    QString nameText;
};

} // namespace velmor
