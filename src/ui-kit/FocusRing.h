#pragma once
// The ring that shows which control of a view has the keyboard's focus (Tab moves it): the accent
// colour, half opaque, 3 points wide around the control with rounded corners. A child of the view
// over everything in it that lets clicks through; it reads the focus and where the control lies
// as it paints, so it follows the focus and the view's scrolling, and repaints as the focus moves.
// Main thread.

#include <QRectF>
#include <QWidget>

#include <optional>

namespace velmor {

class FocusRing : public QWidget {
public:
    static constexpr double kWidth = 3;

    // Covers `view` (call place() as its size changes).
    explicit FocusRing(QWidget& view);

    void place();
    // Where the ring is drawn in the view: around the focused control inside it that shows, none
    // when the focus is elsewhere.
    std::optional<QRectF> ringFrame() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace velmor
