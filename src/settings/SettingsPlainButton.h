#pragma once
// A plain-style settings button: its title in one font and colour, optionally on a capsule fill,
// inside given insets, at its ideal size. Pressed, it dims. It never takes keyboard focus: the
// about card's download and retry buttons. Main thread.

#include "ui-kit/DynamicColor.h"

#include <QAbstractButton>
#include <QMargins>

#include <optional>

namespace velmor {

class SettingsPlainButton : public QAbstractButton {
public:
    struct Style {
        double points = 11;
        QFont::Weight weight = QFont::Normal;
        DynamicColor color;
        std::optional<DynamicColor> capsule; // the fill behind the title, none: no fill
        QMargins insets;
    };

    SettingsPlainButton(const QString& title, Style style, QWidget* parent = nullptr);

    const Style& style() const { return look; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style look;
};

} // namespace velmor
