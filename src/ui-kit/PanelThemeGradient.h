#pragma once
// The panel theme's gradient, ready to place behind a surface's content: the stored theme's three
// colours at the theme's opacity for the appearance, from the leading to the trailing edge (so it
// follows the layout direction), filling the view. "none" or a text that names no theme draws
// nothing. It takes no clicks: they reach the views beneath. Every open gradient follows a change
// of the stored theme and of the appearance at once. Main thread.

#include "platform/defaults/Defaults.h"
#include "ui-kit/PanelTheme.h"

#include <QGradientStops>
#include <QImage>
#include <QLinearGradient>
#include <QRect>
#include <QWidget>

#include <optional>

namespace velmor {

class PanelThemeGradient : public QWidget {
public:
    explicit PanelThemeGradient(QWidget* parent = nullptr);

    // The theme's colours at `opacity`, at locations 0, 0.52 and 1.0 (a fourth would also sit at
    // 1.0); empty for `none`.
    static QGradientStops gradientStops(PanelTheme theme, double opacity);

    // What the view draws for a stored text in an appearance.
    struct Look {
        std::optional<PanelTheme> theme; // none when the text names no theme
        double opacity = 0;
        QGradientStops stops; // empty: nothing is drawn
        bool operator==(const Look&) const = default;
    };
    static Look look(const QString& storedRaw, screens::Appearance appearance);
    // The look it draws now.
    const Look& currentLook() const { return shown; }
    // Draws what the view shows onto a painter in the view's coordinates, through the painter's
    // clip: a view that holds the gradient behind its own content draws it without rendering the
    // gradient view.
    void paintGradient(QPainter& painter);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    // The gradient across the view, level at `y`.
    QLinearGradient gradient(bool rightToLeft, double y) const;
    // The run of device pixels each row of the view's paint on `painter` fills, where that is one
    // rectangle on whole pixels; none otherwise.
    std::optional<QRect> fillRun(const QPainter& painter) const;
    // One row of the gradient as filled over `run` (device pixels), with the view's left edge at
    // `viewX` on the device; null when it cannot be made.
    const QImage& gradientRow(bool rightToLeft, const QRect& run, int viewX);

    Look shown;
    struct RowKey {
        QGradientStops stops;
        int width = 0;
        bool rightToLeft = false;
        int viewX = 0;
        int runX = 0;
        int runWidth = 0;
        bool operator==(const RowKey&) const = default;
    };
    std::optional<RowKey> rowKey; // what `row` was made for
    QImage row;
    defaults::Observation themeObservation;
};

} // namespace velmor
