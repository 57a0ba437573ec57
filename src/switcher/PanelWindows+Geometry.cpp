/*
 * Works out where the switcher panel belongs and takes it there, at once or in an animation. The
 * target frame is computed anew for each request from the card count, the thumbnail height and the
 * settings. The apply methods differ in the frame they aim for and in how they derive a duration;
 * the animated paths meet in runPanelFrameAnimation. Either way the page dots, the floating title
 * and the split popup get the same frame as the panel, and the cards are laid out before the
 * caller's completion runs.
 */
#include "switcher/PanelWindows.h"

#include "platform/screens/AnimationContext.h"
#include "platform/screens/Screens.h"
#include "services/EntryTrace.h"
#include "services/SwitcherSettings.h"
#include "switcher-views/SwitcherGrid.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher-views/SwitcherPanelTiming.h"
#include "switcher/PanelWindowsHost.h"

namespace velmor {

using platform::ScreenRect;

double PanelWindows::titleBandAbove(SwitcherTitleSize size)
{
    switch (size) {
    case SwitcherTitleSize::small: return 24;
    case SwitcherTitleSize::medium: return 26;
    case SwitcherTitleSize::large: return 30;
    }
    // A value that no case names gets the medium band.
    return 26;
}

SwitcherPanelPlacement PanelWindows::panelPlacement() const
{
    SwitcherPanelPlacement placement;
    placement.floatTitles = SwitcherSettings::titleStyle() == u"float";
    placement.titleBandAbove = titleBandAbove(currentTitleSize);
    placement.verticalPosition = SwitcherSettings::verticalPosition();
    placement.offsetX = SwitcherSettings::offsetX();
    placement.offsetY = SwitcherSettings::offsetY();
    // With no main screen the placement keeps its default visible frame.
    if (const std::optional<screens::Screen> main = screens::mainScreen()) placement.visibleFrame = main->visibleFrame;
    return placement;
}

SwitcherGridMetrics PanelWindows::gridMetrics(int count, double thumbHeight, double availableWidth) const
{
    return SwitcherGrid::gridMetrics(count, thumbHeight, availableWidth, SwitcherSettings::titleStyle() == u"float");
}

ScreenRect PanelWindows::switcherPanelFrame(int count, double thumbHeight) const
{
    return SwitcherGrid::panelFrame(count, thumbHeight, panelPlacement());
}

double PanelWindows::cardReflowDuration(double distance)
{
    return SwitcherPanelTiming::cardReflowDuration(distance, SwitcherPanelTiming::speedFactor());
}

double PanelWindows::panelResizeDuration(double dx, double dy)
{
    return SwitcherPanelTiming::panelResizeDuration(dx, dy, SwitcherPanelTiming::speedFactor());
}

double PanelWindows::panelShrinkDuration(double dx, double dy)
{
    return SwitcherPanelTiming::panelShrinkDuration(dx, dy, SwitcherPanelTiming::speedFactor());
}

// The completion runs before this returns when there is no panel or no animation, and otherwise at
// the animation's end, so callers must cope with both.
void PanelWindows::applyPanelFrame(bool animated, std::optional<double> duration, std::function<void()> completion)
{
    if (!panel) {
        if (completion) completion();
        return;
    }
    screens::Panel& window = panel->window();
    const ScreenRect target = switcherPanelFrame(int(host.cards().size()), host.thumbHeight());
    if (!animated) {
        window.setFrame(target, true);
        repositionPageDots(target);
        repositionFloatTooltip(target);
        host.moveSplitPopup(target);
        panel->layoutContent();
        if (completion) completion();
        return;
    }
    // The size changes with the top-left corner in place; the glide to the placed frame follows.
    const ScreenRect current = window.frame();
    // Screen y grows upwards, so the top edge is maxY: a panel at y 100 and 300 high has its top
    // at 400, and a target height of 200 gives y 200, with the top still at 400.
    const ScreenRect anchored{current.minX(), current.maxY() - target.height, target.width, target.height};
    const double d = duration.value_or(panelResizeDuration(target.width - current.width, target.height - current.height));
    runPanelFrameAnimation(anchored, d, std::move(completion));
}

// Goes straight to the placed frame, origin included, but takes its duration from the size change
// alone: a pure move passes 0 and 0.
void PanelWindows::applyPanelFrameForPlacement()
{
    traceEntry(QStringLiteral("applyPanelFrame"), [] {
        return platform::ValueDict{{QStringLiteral("animated"), platform::Value(true)},
                                   {QStringLiteral("durationFromSizeChange"), platform::Value(true)}};
    });
    if (!panel) return;
    const ScreenRect current = panel->window().frame();
    const ScreenRect target = switcherPanelFrame(int(host.cards().size()), host.thumbHeight());
    runPanelFrameAnimation(target, panelResizeDuration(target.width - current.width, target.height - current.height), {});
}

void PanelWindows::applyPanelFrameForShrink(std::optional<double> duration, std::function<void()> completion)
{
    if (!panel) {
        if (completion) completion();
        return;
    }
    const ScreenRect current = panel->window().frame();
    const ScreenRect target = switcherPanelFrame(int(host.cards().size()), host.thumbHeight());
    // Measured by the centre's travel, not the size: from 400 x 300 at (0, 0) to 300 x 200 at (50,
    // 20) the centre goes from (200, 150) to (200, 120), which passes 0 and -30.
    const double d = duration.value_or(panelShrinkDuration(target.midX() - current.midX(), target.midY() - current.midY()));
    runPanelFrameAnimation(target, d, std::move(completion));
}

// Needs a panel, which the callers check first.
void PanelWindows::runPanelFrameAnimation(const ScreenRect& frame, double duration, std::function<void()> completion)
{
    // The cards are laid out again in the size the panel ends at, as after a frame set at once; a
    // grown panel would otherwise keep the old columns and leave a new card off the page.
    const std::weak_ptr<SwitcherPanel> animated = panel;
    screens::AnimationContext::runAnimationGroup(
        [&](screens::AnimationContext& context) {
            // Set before the moves below, because repositionFloatTooltip glides only if the
            // current group's duration is above 0.
            context.duration = duration;
            context.timingFunction = SwitcherPanelTiming::kCurve;
            panel->window().animator().setFrame(frame, true);
            repositionPageDots(frame);
            repositionFloatTooltip(frame);
            host.moveSplitPopup(frame);
        },
        [animated, completion = std::move(completion)] {
            // If the panel is gone by now the layout is skipped, yet the caller's completion still
            // runs.
            if (const std::shared_ptr<SwitcherPanel> shown = animated.lock()) shown->layoutContent();
            if (completion) completion();
        });
}

} // namespace velmor
