#pragma once
// A picture of the simulated world: one miniature of its display per Space, with the Space's
// windows drawn front over back, the current Space outlined, minimized windows and hidden apps
// marked. The tour's first screenshot; it draws only what the world holds. Main thread.

#include "tour/WorldLayout.h"

#include <QWidget>

namespace velmor::sim {
class Desktop;
}

namespace velmor::tour {

class WorldLayoutView : public QWidget {
public:
    explicit WorldLayoutView(WorldLayout layout, QWidget* parent = nullptr);
    // What the simulated desktop holds now: its displays, Spaces, their windows and the front app.
    static WorldLayout layoutOf(const sim::Desktop& desktop);

    // Where the miniature of space `index` (in display, then Space order) goes; pure layout.
    QRectF miniatureRect(int index) const;
    int miniatureCount() const;
    // The scale from server points to the miniatures' pixels.
    double scale() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintSpace(QPainter& painter, const WorldLayout::Display& display, const WorldLayout::Space& space,
                    const QRectF& area) const;

    WorldLayout layout;
};

} // namespace velmor::tour
