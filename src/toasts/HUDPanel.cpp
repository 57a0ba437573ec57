#include "toasts/HUDPanel.h"

#include "platform/screens/Screens.h"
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
    if (fadeOutStartedAt) return fadeOutFrom * (1 - std::clamp((now - *fadeOutStartedAt) / kFadeOutDuration, 0.0, 1.0));
    return fadeInAlpha(now);
}

HUDPanel::Phase HUDPanel::phase() const
{
    if (orderedOut) return Phase::orderedOut;
    if (fadeOutStartedAt) return Phase::fadingOut;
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
    startFading();
}

void HUDPanel::fadeOut(std::function<void()> completion)
{
    if (orderedOut) return;
    fadeOutFrom = alpha();
    fadeOutStartedAt = dispatch::uptime();
    startFading();
    dispatch::main().asyncAfter(kFadeOutDuration, std::move(completion));
}

void HUDPanel::orderOut()
{
    orderedOut = true;
    fadeLink.reset();
    if (window) window->orderOut();
    window.reset();
    widget.reset();
}

void HUDPanel::startFading()
{
    std::optional<screens::Screen> screen = screens::mainScreen();
    fadeLink = std::make_unique<dispatch::DisplayLink>(screen ? screen->maximumFramesPerSecond : 60.0,
                                                       [this](dispatch::Seconds) { applyAlpha(); });
    applyAlpha();
}

void HUDPanel::applyAlpha()
{
    if (window) window->setAlphaValue(alpha());
    const Phase p = phase();
    const bool settled = p == Phase::shown || p == Phase::orderedOut ||
                         (p == Phase::fadingOut && alpha() <= 0);
    if (settled) fadeLink.reset(); // destroying the link from inside its own handler is allowed
}

} // namespace velmor
