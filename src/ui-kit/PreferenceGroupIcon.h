#pragma once
// The coloured tile at the head of a preference card: a 22 × 22 rounded square filled from the
// tint at the top to the tint at 72 % at the bottom, with the system symbol in white over it.
// Main thread.

#include "ui-kit/PixelPicture.h"

#include <QColor>
#include <QString>
#include <QWidget>

namespace velmor {

class PreferenceGroupIcon : public QWidget {
public:
    PreferenceGroupIcon(QString name, QColor tint, QWidget* parent = nullptr);

    static constexpr int kSide = 22;
    static constexpr double kCornerRadius = 6;
    static constexpr double kSymbolSize = 11;
    static constexpr double kBottomOpacity = 0.72;

    const QString& name() const { return symbolName; }
    const QColor& tint() const { return tintColor; }

    QSize sizeHint() const override { return QSize(kSide, kSide); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbolName;
    QColor tintColor;
    PixelPicture picture;
};

} // namespace velmor
