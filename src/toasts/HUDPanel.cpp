/*
 * Runs a toast from its first frame to its removal. orderFrontRegardless notes the time, builds
 * the widget and window and starts the fade-in; fadeOut notes the time and the alpha it starts
 * from; orderOut tears both down. Alpha and phase are worked out from those notes on demand, while
 * fadeWindowTo gives the window a matching linear animation.
 */
#include "toasts/HUDPanel.h"

#include "platform/screens/AnimationContext.h"
#include "toasts/HUDView.h"

#include <algorithm>

namespace velmor {

HUDPanel::HUDPanel(HUDConfig config, platform::ScreenRect frame, bool isPlaced)
    : hudConfig(std::move(config)), panelFrame(frame), placed(isPlaced)
{
}

HUDPanel::~HUDPanel() = default;

double HUDPanel::fadeInAlpha(double at) const
{
    if (!shownAt) return 0;
    return std::clamp((at - *shownAt) / kFadeInDuration, 0.0, 1.0);
}

double HUDPanel::alpha() const
{
    if (orderedOut) return 0;
    const double now = dispatch::uptime();
    // A toast told to leave 0.06 s after it appeared starts from 0.06 / 0.15 = 0.4, and 0.1 s
    // later stands at 0.4 * (1 - 0.5) = 0.2.
    if (fadeOutStartedAt) return fadeOutFrom * (1 - std::clamp((now - *fadeOutStartedAt) / kFadeOutDuration, 0.0, 1.0));
    return fadeInAlpha(now);
}

HUDPanel::Phase HUDPanel::phase() const
{
    if (orderedOut) return Phase::orderedOut;
    if (fadeOutStartedAt) return Phase::fadingOut;
    // A panel not yet ordered front has alpha 0 and so counts as fadingIn too.
    if (fadeInAlpha(dispatch::uptime()) < 1) return Phase::fadingIn;
    return Phase::shown;
}

void HUDPanel::orderFrontRegardless()
{
    shownAt = dispatch::uptime();
    widget = std::make_unique<HUDView>(hudConfig);
    widget->resize(int(panelFrame.width), int(panelFrame.height));

    screens::WindowState initial;
    initial.styleMask = screens::kStyleNonactivatingPanel;
    initial.level = level();
    initial.collectionBehavior = kCollectionBehavior;
    initial.alphaValue = 0;
    initial.frame = panelFrame;
    initial.isOpaque = false;
    initial.hasShadow = false;
    initial.isMovable = false;
    initial.hidesOnDeactivate = false;
    initial.canBecomeKey = false;
    initial.canBecomeMain = false;
    window = std::make_unique<screens::Panel>(QStringLiteral("hudToast"), initial);
    window->setContentView(widget.get());
    if (!placed) window->center();
    window->orderFrontRegardless();
    fadeWindowTo(1, kFadeInDuration);
}

void HUDPanel::fadeOut(std::function<void()> completion)
{
    // Once the panel is ordered out, the completion is dropped without running.
    if (orderedOut) return;
    // Taken before fadeOutStartedAt is set: afterwards alpha() would use the old fadeOutFrom, and
    // a half-shown toast would jump to 1.
    fadeOutFrom = alpha();
    fadeOutStartedAt = dispatch::uptime();
    fadeWindowTo(0, kFadeOutDuration);
    dispatch::main().asyncAfter(kFadeOutDuration, std::move(completion));
}

void HUDPanel::orderOut()
{
    orderedOut = true;
    if (window) window->orderOut();
    // The window was given a plain pointer to the widget, so it is released first.
    window.reset();
    widget.reset();
}

void HUDPanel::fadeWindowTo(double to, double duration)
{
    if (!window) return;
    screens::AnimationContext::runAnimationGroup([&](screens::AnimationContext& group) {
        group.duration = duration;
        group.timingFunction = screens::TimingCurve::linear();
        window->animator().setAlphaValue(to);
    });
}

} // namespace velmor
