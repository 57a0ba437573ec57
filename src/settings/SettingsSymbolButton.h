#pragma once
// A borderless settings button that is one system symbol in the secondary colour, centred in a
// frame of its own: the refresh button of the permissions card, the add and remove buttons of the
// ignored apps. Its tooltip is its help tag. It never takes keyboard focus. Main thread.

#include <QAbstractButton>

namespace velmor {

class SettingsSymbolButton : public QAbstractButton {
public:
    SettingsSymbolButton(QString symbol, double points, QFont::Weight weight, QSize frame, QWidget* parent = nullptr);

    const QString& symbol() const { return symbolName; }
    QSize sizeHint() const override { return side; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbolName;
    double points;
    QFont::Weight weight;
    QSize side;
};

} // namespace velmor
