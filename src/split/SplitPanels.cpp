/*
 * Builds the window settings a split panel starts with, animates its alpha in and out, and paints
 * its content with a given painter. A panel begins at alpha 0, so it stays invisible until fade
 * raises it, and close brings it back to 0. No panel is kept here: each call works on the one it
 * is handed.
 */
#include "split/SplitPanels.h"

#include "platform/screens/AnimationContext.h"
#include "split/SplitPopupTiming.h"
#include "split/SplitPreviewContainerView.h"

#include <QPainter>

namespace velmor {

screens::WindowState SplitPanels::state(const platform::ScreenRect& frame, int level, bool shadow)
{
    screens::WindowState state;
    state.frame = frame;
    state.styleMask = screens::kStyleNonactivatingPanel;
    state.isOpaque = false;
    state.hasShadow = shadow;
    state.level = level;
    state.ignoresMouseEvents = true;
    state.isMovable = false;
    state.collectionBehavior = screens::kCanJoinAllSpaces | screens::kFullScreenAuxiliary;
    state.alphaValue = 0;
    return state;
}

void SplitPanels::fade(screens::Panel& panel, double alpha, double duration)
{
    screens::AnimationContext::runAnimationGroup([&](screens::AnimationContext& context) {
        context.duration = duration;
        context.timingFunction = SplitPopupTiming::kFadeCurve;
        panel.animator().setAlphaValue(alpha);
    });
}

void SplitPanels::close(screens::Panel& panel, bool immediately, double fadeDuration, std::function<void()> faded)
{
    // This path does not call `faded`: the panel is already ordered out and closed when the
    // function returns.
    if (immediately) {
        panel.setAlphaValue(0);
        panel.orderOut();
        panel.close();
        return;
    }
    screens::AnimationContext::runAnimationGroup(
        [&](screens::AnimationContext& context) {
            context.duration = fadeDuration;
            context.timingFunction = SplitPopupTiming::kFadeCurve;
            panel.animator().setAlphaValue(0);
        },
        std::move(faded));
}

void SplitPanels::drawContent(QPainter& painter, const screens::Panel& panel, QWidget& content)
{
    const screens::WindowState w = panel.state();
    SplitPreviewContainerView::resizePanelContent(content, QSizeF(w.frame.width, w.frame.height));
    painter.save();
    // Multiplied, so an opacity already set on the painter still counts: 0.5 there and a panel
    // alpha of 0.5 draw at 0.25.
    painter.setOpacity(painter.opacity() * w.alphaValue);
    content.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.restore();
}

} // namespace velmor
