#pragma once
// The swatch button of a settings colour row: a 16-point circle filled with the colour the row
// shows, ringed by a hairline in the primary colour at 15 %; the whole circle takes the click.
// Borderless; it never takes keyboard focus. Main thread.

#include <QAbstractButton>
#include <QColor>

namespace velmor {

class SettingsColorSwatch : public QAbstractButton {
public:
    explicit SettingsColorSwatch(QWidget* parent = nullptr);

    static constexpr int kSide = 16;
    static constexpr double kRingOpacity = 0.15;
    static constexpr double kRingWidth = 0.5;

    const QColor& color() const { return fill; }
    void setColor(const QColor& color);

    QSize sizeHint() const override { return QSize(kSide, kSide); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    QColor fill;
};

} // namespace velmor
