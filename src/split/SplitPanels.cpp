#include "split/SplitPanels.h"

#include "platform/screens/AnimationContext.h"
#include "split/SplitPopupTiming.h"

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

void SplitPanels::close(std::shared_ptr<screens::Panel> panel, std::shared_ptr<QWidget> view, bool immediately,
                        double fadeDuration)
{
    if (!panel) return;
    if (immediately) {
        panel->setAlphaValue(0);
        panel->orderOut();
        panel->close();
        return;
    }
    screens::AnimationContext::runAnimationGroup(
        [&](screens::AnimationContext& context) {
            context.duration = fadeDuration;
            context.timingFunction = SplitPopupTiming::kFadeCurve;
            panel->animator().setAlphaValue(0);
        },
        [panel, view] {
            panel->orderOut();
            panel->close();
        });
}

} // namespace velmor
