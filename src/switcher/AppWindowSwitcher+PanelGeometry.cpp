/*
 * Works out the switcher panel's size and place for the current cards and moves the panel there.
 * SwitcherGrid does the arithmetic from the settings, the title size and the main screen's visible
 * frame. The apply methods choose a target frame and a duration, and the animated ones meet in
 * runPanelFrameAnimation, which takes the page dots, floating title and split popup along. The
 * card list and thumbnail height must already hold their new values when a frame is applied.
 */
#include "switcher/AppWindowSwitcher.h"

#include "platform/screens/AnimationContext.h"
#include "platform/screens/Screens.h"
#include "services/EntryTrace.h"
#include "services/SwitcherSettings.h"
#include "switcher-views/SwitcherGrid.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher-views/SwitcherPanelTiming.h"
#include "switcher/SplitController.h"

namespace velmor {

using platform::ScreenRect;

double AppWindowSwitcher::titleBandAbove(SwitcherTitleSize size)
{
    switch (size) {
    case SwitcherTitleSize::small: return 24;
    case SwitcherTitleSize::medium: return 26;
    case SwitcherTitleSize::large: return 30;
    }
    // Reached only for a value outside the three enumerators, which then gets the medium band.
    return 26;
}

// Reads the settings on each call, so a changed position or offset counts from the next frame
// computed.
SwitcherPanelPlacement AppWindowSwitcher::panelPlacement() const
{
    SwitcherPanelPlacement placement;
    placement.floatTitles = SwitcherSettings::titleStyle() == u"float";
    placement.titleBandAbove = titleBandAbove(titleSize);
    placement.verticalPosition = SwitcherSettings::verticalPosition();
    placement.offsetX = SwitcherSettings::offsetX();
    placement.offsetY = SwitcherSettings::offsetY();
    // Without a main screen the visible frame keeps its default value.
    if (const std::optional<screens::Screen> main = screens::mainScreen()) placement.visibleFrame = main->visibleFrame;
    return placement;
}

SwitcherGridMetrics AppWindowSwitcher::gridMetrics(int count, double thumbHeight, double availableWidth) const
{
    return SwitcherGrid::gridMetrics(count, thumbHeight, availableWidth, SwitcherSettings::titleStyle() == u"float");
}

// Count and height are parameters because a frame is also needed for cards that are not open, as
// when the panel window is prepared ahead of a session.
ScreenRect AppWindowSwitcher::switcherPanelFrame(int count, double thumbHeight) const
{
    return SwitcherGrid::panelFrame(count, thumbHeight, panelPlacement());
}

double AppWindowSwitcher::cardReflowDuration(double distance)
{
    return SwitcherPanelTiming::cardReflowDuration(distance, SwitcherPanelTiming::speedFactor());
}

// Here dx and dy are the changes in width and height, while panelShrinkDuration is given the shift
// of the panel's centre.
double AppWindowSwitcher::panelResizeDuration(double dx, double dy)
{
    return SwitcherPanelTiming::panelResizeDuration(dx, dy, SwitcherPanelTiming::speedFactor());
}

double AppWindowSwitcher::panelShrinkDuration(double dx, double dy)
{
    return SwitcherPanelTiming::panelShrinkDuration(dx, dy, SwitcherPanelTiming::speedFactor());
}

// The completion runs on each path: at once without a panel or after a jump, otherwise when the
// animation ends.
void AppWindowSwitcher::applyPanelFrame(bool animated, std::optional<double> duration, std::function<void()> completion)
{
    if (!switcherWindow) {
        if (completion) completion();
        return;
    }
    screens::Panel& panel = switcherWindow->window();
    const ScreenRect target = switcherPanelFrame(int(currentWindows.size()), currentThumbHeight);
    if (!animated) {
        // The frame is set before layoutContent, so the cards are laid out in the new size.
        panel.setFrame(target, true);
        repositionPageDots(target);
        repositionFloatTooltip(target);
        split().moveSplitPopup(target);
        switcherWindow->layoutContent();
        if (completion) completion();
        return;
    }
    // The size changes with the top-left corner in place; the glide to the placed frame follows.
    const ScreenRect current = panel.frame();
    // Only the target's size is used. Y grows upwards, so the top is maxY: a panel from 300 to 700
    // shrinking to a height of 300 gets y 400 and keeps its top at 700.
    const ScreenRect anchored{current.minX(), current.maxY() - target.height, target.width, target.height};
    const double d = duration.value_or(panelResizeDuration(target.width - current.width, target.height - current.height));
    runPanelFrameAnimation(anchored, d, std::move(completion));
}

void AppWindowSwitcher::applyPanelFrameForPlacement()
{
    traceEntry(QStringLiteral("applyPanelFrame"), [] {
        return platform::ValueDict{{QStringLiteral("animated"), platform::Value(true)},
                                   {QStringLiteral("durationFromSizeChange"), platform::Value(true)}};
    });
    if (!switcherWindow) return;
    const ScreenRect current = switcherWindow->window().frame();
    const ScreenRect target = switcherPanelFrame(int(currentWindows.size()), currentThumbHeight);
    // The time follows the size change alone, however far the panel has to glide.
    runPanelFrameAnimation(target, panelResizeDuration(target.width - current.width, target.height - current.height), {});
}

// Goes straight to the placed frame in one animation, without holding the top-left corner first.
void AppWindowSwitcher::applyPanelFrameForShrink(std::optional<double> duration, std::function<void()> completion)
{
    if (!switcherWindow) {
        if (completion) completion();
        return;
    }
    const ScreenRect current = switcherWindow->window().frame();
    const ScreenRect target = switcherPanelFrame(int(currentWindows.size()), currentThumbHeight);
    // Measured between centres: with the bottom fixed at 300 and the height going from 400 to 200,
    // the centre moves from 500 to 400, so dy is -100.
    const double d = duration.value_or(panelShrinkDuration(target.midX() - current.midX(), target.midY() - current.midY()));
    runPanelFrameAnimation(target, d, std::move(completion));
}

// Callers check switcherWindow first, because it is dereferenced here without a test.
void AppWindowSwitcher::runPanelFrameAnimation(const ScreenRect& frame, double duration, std::function<void()> completion)
{
    // The cards are laid out again in the size the panel ends at, as after a frame set at once; a
    // grown panel would otherwise keep the old columns and leave a new card off the page.
    const std::weak_ptr<SwitcherPanel> animated = switcherWindow;
    screens::AnimationContext::runAnimationGroup(
        [&](screens::AnimationContext& context) {
            context.duration = duration;
            context.timingFunction = SwitcherPanelTiming::kCurve;
            switcherWindow->window().animator().setFrame(frame, true);
            // These get the final frame inside the same group, so they move together with the
            // panel.
            repositionPageDots(frame);
            repositionFloatTooltip(frame);
            split().moveSplitPopup(frame);
        },
        [animated, completion = std::move(completion)] {
            // The weak pointer limits the layout to the panel that was animated, if it still
            // exists; the completion runs even when it is gone.
            if (const std::shared_ptr<SwitcherPanel> panel = animated.lock()) panel->layoutContent();
            if (completion) completion();
        });
}

} // namespace velmor
