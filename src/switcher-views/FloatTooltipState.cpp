/*
 * Holds the tooltip's shown values and signals a change only when a setter brings a different
 * value. The setters share one helper, which takes the field and the signal that belongs to it.
 */
#include "switcher-views/FloatTooltipState.h"

namespace velmor {

namespace {

// Stores the value and tells the observers, when it changed.
template <class T, class Signal>
void publish(FloatTooltipState& state, T& field, const T& value, Signal changed)
{
    if (field == value) return;
    // Stored before the signal, so a directly connected slot already reads the new value.
    field = value;
    emit(state.*changed)();
}

} // namespace

void FloatTooltipState::setVisible(bool visible) { publish(*this, isVisible, visible, &FloatTooltipState::visibleChanged); }
void FloatTooltipState::setTitle(const QString& title) { publish(*this, text, title, &FloatTooltipState::titleChanged); }
void FloatTooltipState::setDimmed(bool dimmed) { publish(*this, isDimmed, dimmed, &FloatTooltipState::dimmedChanged); }
void FloatTooltipState::setWindowFrame(const platform::ScreenRect& windowFrame)
{
    publish(*this, frame, windowFrame, &FloatTooltipState::windowFrameChanged);
}
void FloatTooltipState::setBubbleWidth(double bubbleWidth)
{
    publish(*this, width, bubbleWidth, &FloatTooltipState::bubbleWidthChanged);
}
void FloatTooltipState::setArrowCenterX(double arrowCenterX)
{
    publish(*this, arrowX, arrowCenterX, &FloatTooltipState::arrowCenterXChanged);
}

double FloatTooltipState::viewOpacity() const
{
    // Hidden wins over dimmed. A visible, dimmed bubble with opacity 0.5 gives 0.72 × 0.5 = 0.36,
    // or 0.72 as glass.
    const double shown = isVisible ? (isDimmed ? 0.72 : 1.0) : 0.0;
    return shown * (liquidGlass ? 1.0 : opacity);
}

} // namespace velmor
