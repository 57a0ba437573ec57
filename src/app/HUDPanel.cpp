/*
 * Shows a HUDView in a frameless window and fades it in and out by the clock. Showing the panel
 * records a start time and starts a display link, whose ticks recompute the opacity from the
 * recorded times, so a missed frame does not lengthen the fade. The link is dropped once nothing
 * is left to animate. Fading out only lowers the opacity; orderOut() is what destroys the window.
 */
#include "app/HUDPanel.h"

#include "app/HUDView.h"
#include "platform/screens/Screens.h"

#include <QGuiApplication>
#include <QScreen>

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
    // The fade starts from the opacity reached so far, not from 1: begun at 0.6, it stands at 0.3
    // after half its duration.
    if (fadeOutStartedAt) return fadeOutFrom * (1 - std::clamp((now - *fadeOutStartedAt) / kFadeOutDuration, 0.0, 1.0));
    return fadeInAlpha(now);
}

HUDPanel::Phase HUDPanel::phase() const
{
    if (orderedOut) return Phase::orderedOut;
    // Tested before the fade-in, because a panel dismissed early would otherwise still count as
    // fading in.
    if (fadeOutStartedAt) return Phase::fadingOut;
    if (fadeInAlpha(dispatch::uptime()) < 1) return Phase::fadingIn;
    return Phase::shown;
}

void HUDPanel::orderFrontRegardless()
{
    shownAt = dispatch::uptime();
    // FIXME: a frameless tool window placed directly until the platform's panel model takes toasts.
    widget = std::make_unique<HUDView>(hudConfig);
    widget->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::NoDropShadowWindowHint);
    widget->resize(int(panelFrame.width), int(panelFrame.height));
    if (placed) {
        // Screen coordinates (y up) → the window server's (y down) → Qt's virtual desktop.
        const platform::ServerRect server = screens::toServer(panelFrame);
        QPoint origin;
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::primaryScreen())
            origin = QGuiApplication::primaryScreen()->geometry().topLeft();
        widget->move(origin + QPoint(int(server.x), int(server.y)));
    } else if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::primaryScreen()) {
        widget->move(QGuiApplication::primaryScreen()->geometry().center() - widget->rect().center());
    }
    // Set before show(), so that the window does not flash at full opacity before the first step
    // of the fade.
    widget->setOpacity(0);
    widget->show();
    startFading();
}

void HUDPanel::fadeOut(std::function<void()> completion)
{
    if (orderedOut) return;
    // Must be read before fadeOutStartedAt is set: from then on alpha() computes from fadeOutFrom
    // itself, which would still hold its old value.
    fadeOutFrom = alpha();
    fadeOutStartedAt = dispatch::uptime();
    startFading();
    // The completion hangs on a timer of its own, not on the display link, so neither a settled
    // fade nor orderOut() cancels it.
    dispatch::main().asyncAfter(kFadeOutDuration, std::move(completion));
}

void HUDPanel::orderOut()
{
    orderedOut = true;
    fadeLink.reset();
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
    if (widget) widget->setOpacity(alpha());
    const Phase p = phase();
    // The phase stays fadingOut after the opacity has reached zero, so that case needs its own
    // test or the link would tick on until orderOut().
    const bool settled = p == Phase::shown || p == Phase::orderedOut ||
                         (p == Phase::fadingOut && alpha() <= 0);
    if (settled) fadeLink.reset(); // destroying the link from inside its own handler is allowed
}

} // namespace velmor
