#pragma once
// A scroller drawn over a scroll view's content instead of beside it: a rounded knob along the
// viewport's trailing or bottom edge that mirrors the scroll view's own scroll bar (kept hidden, as
// the value model) and drags it. Its opacity is its alpha value, which can fade on the dispatch clock;
// like the system's overlay scrollers it reveals itself when the pointer comes over it. Made and
// owned by the scroll view while it has the overlay style (ScrollViewStyle). Main thread.

#include "platform/dispatch/Dispatch.h"
#include "platform/screens/PropertyAnimation.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractScrollArea;
class QScrollBar;

namespace velmor {

class OverlayScroller : public QWidget {
    Q_OBJECT

public:
    static constexpr int kThickness = 11;

    OverlayScroller(QAbstractScrollArea& scrollView, Qt::Orientation orientation);
    ~OverlayScroller() override;

    Qt::Orientation orientation() const { return direction; }
    // The scroll view's own bar, whose range and value this scroller shows and sets.
    QScrollBar& valueModel() const;

    // The opacity shown now: mid-fade, the fade's value of the moment.
    double alphaValue() const;
    // At once, ending a running fade. Observers hear every set.
    void setAlphaValue(double alpha);
    // From the value shown now to `alpha` over `duration` seconds (linear); observers hear the target
    // at once, as the model value; `completion` runs on main once the duration has passed, also when
    // a later change took over.
    void animateAlphaValue(double alpha, double duration, std::function<void()> completion = {});
    bool isFading() const;

signals:
    void alphaValueChanged(double alpha);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Along the viewport's trailing edge (vertical) or bottom edge (horizontal), over it.
    void placeOverViewport();
    // The knob's rectangle in this widget; empty when there is nothing to scroll.
    QRectF knobRect() const;
    void dragTo(double position);
    void endFade();

    QAbstractScrollArea& scrollView;
    Qt::Orientation direction;
    double modelAlpha = 1;
    std::optional<screens::AlphaAnimation> fade;
    std::unique_ptr<dispatch::DisplayLink> fadeFrames;
    std::optional<double> dragGrip; // where in the knob the drag took hold
};

} // namespace velmor
