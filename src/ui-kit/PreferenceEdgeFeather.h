#pragma once
// The soft edges of a scrolling settings page: a band of thin material at the top that fades out
// downwards and one at the bottom that fades in towards the edge, so content slides softly under
// both edges. Draws only its two bands and takes no clicks. Main thread.

#include "platform/screens/Appearance.h"

#include <QColor>
#include <QGradientStops>
#include <QRectF>
#include <QWidget>

namespace velmor {

class PreferenceEdgeFeather : public QWidget {
public:
    explicit PreferenceEdgeFeather(double width, QWidget* parent = nullptr);

    double bandWidth() const { return featherWidth; }

    enum class Edge { top, bottom };
    struct Band {
        QRectF frame;
        QGradientStops mask; // top to bottom: black keeps the material, clear removes it
        bool operator==(const Band&) const = default;
    };
    // The two bands in an area: at most `width` tall, as wide as offered, pinned to their edges.
    static Band edgeBand(Edge edge, QSizeF area, double width);
    // The thin material the bands are made of.
    static QColor ultraThinMaterial(screens::Appearance appearance);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double featherWidth;
};

} // namespace velmor
