/*
 * Draws a slim scroll knob over a scroll area and lets it be dragged. The area's own scroll bar
 * stays the single source of position and range: knobRect() derives the knob from it, dragTo()
 * writes back to it, and its signals bring the repaint. Opacity is kept apart, as a target value
 * plus an optional running fade that takes precedence until it finishes.
 */
#include "ui-kit/OverlayScroller.h"

#include "platform/screens/Screens.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace velmor {

namespace {

// Keeps the knob easy to grab in very long content.
constexpr double kMinimumKnobLength = 20;
constexpr double kKnobThickness = 7;
// Free space at each end of the track; the knob's place and the drag both count from it.
constexpr double kKnobInset = 2;

} // namespace

OverlayScroller::OverlayScroller(QAbstractScrollArea& scrollView, Qt::Orientation orientation)
    : QWidget(&scrollView), scrollView(scrollView), direction(orientation)
{
    setAttribute(Qt::WA_TranslucentBackground);
    QScrollBar& model = valueModel();
    connect(&model, &QScrollBar::valueChanged, this, [this] { update(); });
    connect(&model, &QScrollBar::rangeChanged, this, [this] { update(); });
    // The scroll area's resizes are the cue to lie along the viewport's edge again.
    scrollView.installEventFilter(this);
    placeOverViewport();
    show();
}

OverlayScroller::~OverlayScroller() { scrollView.removeEventFilter(this); }

QScrollBar& OverlayScroller::valueModel() const
{
    return *(direction == Qt::Vertical ? scrollView.verticalScrollBar() : scrollView.horizontalScrollBar());
}

double OverlayScroller::alphaValue() const
{
    // During a fade this is the opacity on screen, while modelAlpha already holds the fade's
    // target.
    if (fade && !fade->isFinished(dispatch::uptime())) return fade->valueAt(dispatch::uptime());
    return modelAlpha;
}

void OverlayScroller::setAlphaValue(double alpha)
{
    // A running fade would go on overriding the new value.
    endFade();
    modelAlpha = alpha;
    update();
    emit alphaValueChanged(alpha);
}

void OverlayScroller::animateAlphaValue(double alpha, double duration, std::function<void()> completion)
{
    const double now = dispatch::uptime();
    // Read before endFade() drops the running fade, so a reversal starts from what is visible:
    // halfway through a linear fade from 1 to 0 it starts at 0.5 and does not jump.
    const double from = alphaValue();
    endFade();
    modelAlpha = alpha;
    if (duration > 0) {
        fade = screens::AlphaAnimation{from, alpha, now, duration, screens::TimingCurve::linear()};
        fadeFrames = std::make_unique<dispatch::DisplayLink>(60, [this](double timestamp) {
            update();
            if (fade && fade->isFinished(timestamp)) endFade();
        });
    }
    update();
    emit alphaValueChanged(alpha);
    // Runs on a timer of its own, so ending the fade early does not cancel it. With a duration of
    // 0 it is still queued and not called from here.
    if (completion) dispatch::main().asyncAfter(duration, std::move(completion));
}

bool OverlayScroller::isFading() const { return fade && !fade->isFinished(dispatch::uptime()); }

void OverlayScroller::endFade()
{
    fade.reset();
    fadeFrames.reset();
}

bool OverlayScroller::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &scrollView && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        placeOverViewport();
    return QWidget::eventFilter(watched, event);
}

void OverlayScroller::placeOverViewport()
{
    const QRect viewport = scrollView.viewport()->geometry();
    // QRect's right() and bottom() name the last pixel inside, hence the + 1: a viewport from 0
    // and 300 wide has right() 299, and the scroller starts at 300 − kThickness.
    if (direction == Qt::Vertical)
        setGeometry(viewport.right() + 1 - kThickness, viewport.top(), kThickness, viewport.height());
    else
        setGeometry(viewport.left(), viewport.bottom() + 1 - kThickness, viewport.width(), kThickness);
    // The viewport is a sibling and would otherwise be able to cover the scroller.
    raise();
}

QRectF OverlayScroller::knobRect() const
{
    const QScrollBar& model = valueModel();
    const double range = double(model.maximum()) - model.minimum();
    // With nothing to scroll the rectangle is empty, which also turns off painting and dragging.
    if (range <= 0) return {};
    const double track = (direction == Qt::Vertical ? height() : width()) - 2 * kKnobInset;
    const double page = std::max(1, model.pageStep());
    // The knob takes the page's share of the whole content. At height 204 the track is 200; with a
    // range of 300 and a page of 100 the length is 200 · 100 / 400 = 50. At value 150 the offset
    // is 2 + 150 · 150 / 300 = 77.
    const double length = std::clamp(track * page / (range + page), kMinimumKnobLength, track);
    const double offset = kKnobInset + (track - length) * (model.value() - model.minimum()) / range;
    const double across = (kThickness - kKnobThickness) / 2;
    if (direction == Qt::Vertical) return {across, offset, kKnobThickness, length};
    return {offset, across, length, kKnobThickness};
}

void OverlayScroller::paintEvent(QPaintEvent*)
{
    const double alpha = alphaValue();
    const QRectF knob = knobRect();
    if (alpha <= 0 || knob.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(std::min(alpha, 1.0));
    const bool dark = screens::effectiveAppearance() == screens::Appearance::dark;
    painter.setPen(Qt::NoPen);
    painter.setBrush(dark ? QColor::fromRgbF(1, 1, 1, 0.5f) : QColor::fromRgbF(0, 0, 0, 0.5f));
    painter.drawRoundedRect(knob, kKnobThickness / 2, kKnobThickness / 2);
}

void OverlayScroller::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // What the system does with overlay scrollers under the pointer; the fade controller decides
    // whether the reveal stays.
    setAlphaValue(1);
}

void OverlayScroller::mousePressEvent(QMouseEvent* event)
{
    const QRectF knob = knobRect();
    if (event->button() != Qt::LeftButton || knob.isEmpty()) {
        // Lets the press travel on to the scroll area.
        event->ignore();
        return;
    }
    const double at = direction == Qt::Vertical ? event->position().y() : event->position().x();
    const double start = direction == Qt::Vertical ? knob.top() : knob.left();
    const double length = direction == Qt::Vertical ? knob.height() : knob.width();
    // A press on the track brings the knob's middle under the pointer.
    dragGrip = (at >= start && at <= start + length) ? at - start : length / 2;
    // Grabbing the knob itself leaves the value where it was, up to rounding: with the knob at 77,
    // a press at 90 gives a grip of 13, and (90 − 13 − 2) / 150 is again one half.
    dragTo(at);
}

void OverlayScroller::mouseMoveEvent(QMouseEvent* event)
{
    // Without a grip, the movement did not begin with an accepted press.
    if (!dragGrip || !(event->buttons() & Qt::LeftButton)) return;
    dragTo(direction == Qt::Vertical ? event->position().y() : event->position().x());
}

void OverlayScroller::mouseReleaseEvent(QMouseEvent*) { dragGrip.reset(); }

void OverlayScroller::dragTo(double position)
{
    const QRectF knob = knobRect();
    if (knob.isEmpty() || !dragGrip) return;
    QScrollBar& model = valueModel();
    const double length = direction == Qt::Vertical ? knob.height() : knob.width();
    const double track = (direction == Qt::Vertical ? height() : width()) - 2 * kKnobInset;
    // At least 1, as a knob that fills its track leaves no travel to divide by.
    const double travel = std::max(1.0, track - length);
    // The reverse of the offset in knobRect(). Beyond either end of the track the share stays at 0
    // or 1, so dragging past the end holds the last position.
    const double share = std::clamp((position - *dragGrip - kKnobInset) / travel, 0.0, 1.0);
    model.setValue(model.minimum() + int(std::lround(share * (model.maximum() - model.minimum()))));
}

} // namespace velmor
