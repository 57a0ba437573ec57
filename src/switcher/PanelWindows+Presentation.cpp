#include "switcher/PanelWindows.h"

#include "platform/Diagnostics.h"
#include "platform/events/Events.h"
#include "platform/screens/AnimationContext.h"
#include "platform/screens/Screens.h"
#include "platform/screens/VisualEffectView.h"
#include "platform/screens/Windowing.h"
#include "platform/system/System.h"
#include "services/AppLog.h"
#include "services/SwitcherSettings.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher-views/SwitcherPageDotsView.h"
#include "switcher-views/SwitcherPanelTiming.h"
#include "switcher-views/SwitcherTheme.h"
#include "switcher/PanelWindowsHost.h"

namespace velmor {

using platform::ScreenRect;

namespace {

constexpr uint64_t kAllSpacesAndFullScreen = screens::kCanJoinAllSpaces | screens::kFullScreenAuxiliary; // 257

// Where the system draws glass itself, the panel's own background shows through; a visual-effect
// material would cover it. High transparency wants nothing behind the cards either.
bool wantsVisualEffectBackground(bool glassEnabled, bool highTransparency)
{
    if (highTransparency) return false;
    return !(system::supports(system::Capability::systemGlass) && glassEnabled);
}

screens::VisualEffectView* makeVisualEffectBackground()
{
    auto* view = new screens::VisualEffectView;
    view->material = SwitcherTheme::dark().material;
    view->blendingMode = screens::VisualEffectBlendingMode::behindWindow;
    view->state = screens::VisualEffectState::active;
    view->isEmphasized = false;
    return view;
}

// The switcher panel's window as a session shows it, and as the window made ahead of the first
// session is prepared: one description, so the prepared native window is the one a session uses.
screens::WindowState switcherPanelWindowState(const ScreenRect& frame)
{
    screens::WindowState panel;
    panel.frame = frame;
    panel.styleMask = screens::kStyleNonactivatingPanel;
    panel.isOpaque = false;
    panel.hasShadow = true;
    panel.level = PanelWindows::kSwitcherPanelLevel;
    panel.collectionBehavior = kAllSpacesAndFullScreen;
    // Key without activating us, so the keys come to the session while the user's app stays active.
    panel.canBecomeKey = true;
    panel.canBecomeMain = false;
    panel.ignoresMouseEvents = false;
    // Almost transparent until the fade.
    panel.alphaValue = PanelWindows::switcherPresentStartAlpha;
    return panel;
}

} // namespace

void PanelWindows::showSwitcherPanel()
{
    // 1–2. The panel for the current cards.
    const bool glassEnabled = SwitcherSettings::glassPanelEnabled();
    const bool highTransparency = SwitcherSettings::glassHighTransparency();
    const ScreenRect frame = switcherPanelFrame(int(host.cards().size()), host.thumbHeight());
    auto shown = std::make_shared<SwitcherPanel>(frame);
    screens::Panel& window = shown->window();
    const screens::WindowState state = switcherPanelWindowState(frame);
    window.setOpaque(state.isOpaque);
    window.setHasShadow(state.hasShadow);
    window.setLevel(state.level);
    window.setCollectionBehavior(state.collectionBehavior);
    window.setCanBecomeKey(state.canBecomeKey);
    window.setCanBecomeMain(state.canBecomeMain);
    shown->switcher = host.inputTarget();

    // 3. Content, over a visual-effect background or not.
    auto* hosting = new WindowSwitcherHostingView(host.makeSwitcherView());
    std::optional<screens::VisualEffectView*> background;
    if (wantsVisualEffectBackground(glassEnabled, highTransparency)) background = makeVisualEffectBackground();
    shown->setContent(hosting, background);
    window.setFrame(frame, true);

    // 4–5. Stored first, so that what the first layout reports finds the panel.
    panel = shown;
    hostingView = hosting;
    shown->layoutContent();
    shown->display();

    // 6. Input and the overlays around it.
    window.setIgnoresMouseEvents(state.ignoresMouseEvents);
    showOverlayWindows();

    // 7. Almost transparent until the fade, then in front and key at once: a window shows at the
    // alpha it has when it is ordered in (an X11 compositor draws it at once), so the alpha comes
    // first; and a panel that is key as it is ordered in has the keyboard before it shows, so a key
    // pressed as soon as it is seen is the panel's.
    window.setAlphaValue(state.alphaValue);
    // The fade counts from the panel's map, not from the work after it (the keyboard, the dots, the
    // title): that work grows with the cards, the fade's delay does not. Nor does work on main that
    // is still running when the fade is due: the fade begins at its moment all the same, and ends
    // on time.
    const Weak weak = self;
    const std::weak_ptr<SwitcherPanel> weakPanel = shown;
    const QPointer<WindowSwitcherHostingView> weakHosting = hosting;
    const double fadeBegins = dispatch::uptime() + kPresentFadeDelay;
    dispatch::main().asyncAfter(kPresentFadeDelay,
                                [weak, weakPanel, fadeBegins] { startPresentAnimation(weakPanel, weak, fadeBegins); });
    window.makeKeyAndOrderFront();
    presentAnimating = true;

    // 8. The dots under it and the floating title, once the panel is on its way: Qt waits for the
    // display as it shows a window, and the panel's map does not wait behind theirs. Their level is
    // above the panel's, as a display stacks them when they come after it.
    createPageDotsWindow();
    showFloatTooltip();

    // 9. Two settling rebuilds.
    dispatch::main().async([weak, weakPanel, weakHosting] { refreshPresentedPanel(weak, weakPanel, weakHosting); });
    dispatch::main().asyncAfter(kPresentSettleDelay,
                                [weak, weakPanel, weakHosting] { refreshPresentedPanel(weak, weakPanel, weakHosting); });
}

void PanelWindows::prepareSwitcherPanelWindows(int cardCount)
{
    if (!screens::windowing().showsContent()) return;
    // The window showSwitcherPanel sets up.
    const ScreenRect frame = switcherPanelFrame(cardCount, host.thumbHeight());
    SwitcherPanel::prepareWindow(switcherPanelWindowState(frame));
    if (spareDotsView || dotsWindow) return;
    const screens::WindowState dots = pageDotsWindowState(2, frame);
    auto view = std::make_unique<HostingView<SwitcherPageDotsView>>(
        SwitcherPageDotsView{2, 0, screens::effectiveAppearance()});
    view->setGeometry(0, 0, int(dots.frame.width), int(dots.frame.height));
    screens::windowing().prepareContent(view.get(), dots);
    spareDotsView = std::move(view);
}

void PanelWindows::refreshPresentedPanel(const Weak& weak, const std::weak_ptr<SwitcherPanel>& shown,
                                         const QPointer<WindowSwitcherHostingView>& view)
{
    PanelWindows* windows = alive(weak);
    const std::shared_ptr<SwitcherPanel> p = shown.lock();
    // A closed session or a newer panel: nothing of this one is rebuilt.
    if (!windows || !p || !view || windows->panel != p) return;
    view->setRootView(windows->host.makeSwitcherView());
    p->layoutContent();
    p->display();
}

void PanelWindows::startPresentAnimation(const std::weak_ptr<SwitcherPanel>& shown, const Weak& weak, double begins)
{
    screens::AnimationContext::runAnimationGroup(
        [&](screens::AnimationContext& context) {
            context.duration = kPresentFadeDuration;
            context.beginTime = begins;
            context.timingFunction = SwitcherPanelTiming::kCurve;
            if (const std::shared_ptr<SwitcherPanel> p = shown.lock()) p->window().animator().setAlphaValue(1);
            if (PanelWindows* windows = alive(weak)) {
                if (windows->dotsWindow) windows->dotsWindow->animator().setAlphaValue(1);
                if (windows->tooltipWindow) windows->tooltipWindow->animator().setAlphaValue(1);
            }
        },
        [weak] {
            if (PanelWindows* windows = alive(weak)) windows->handlePresentAnimationEnd();
        });
}

void PanelWindows::handlePresentAnimationEnd()
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    presentAnimating = false;
    if (panel) host.presentAnimationEnded();
}

void PanelWindows::showOverlayWindows()
{
    hideOverlayWindows();
    for (const screens::Screen& screen : screens::screens()) {
        screens::WindowState initial;
        initial.styleMask = screens::kStyleNonactivatingPanel;
        initial.frame = screen.frame;
        initial.isOpaque = false;
        initial.hasShadow = false;
        initial.drawsNothing = true;
        initial.level = kSwitcherPanelLevel;
        initial.ignoresMouseEvents = false;
        initial.isMovable = false;
        initial.collectionBehavior = kAllSpacesAndFullScreen;
        SwitcherOverlayWindow overlay;
        overlay.view = std::make_unique<SwitcherOverlayView>(
            QRect(0, 0, int(std::lround(screen.frame.width)), int(std::lround(screen.frame.height))), screen.displayID);
        overlay.view->switcher = host.inputTarget();
        overlay.panel = std::make_unique<screens::Panel>(QStringLiteral("switcherOverlay"), initial);
        overlay.panel->setContentView(overlay.view.get());
        overlay.panel->setEventReceiver(overlay.view.get());
        overlay.panel->orderFrontRegardless();
        overlays.push_back(std::move(overlay));
    }
}

void PanelWindows::hideOverlayWindows()
{
    for (SwitcherOverlayWindow& overlay : overlays) overlay.panel->orderOut();
    overlays.clear();
}

void PanelWindows::removeOverlayWindows()
{
    auto leaving = std::make_shared<std::vector<SwitcherOverlayWindow>>(std::move(overlays));
    overlays.clear();
    dispatch::main().async([leaving] {
        for (SwitcherOverlayWindow& overlay : *leaving) overlay.panel->orderOut();
        leaving->clear();
    });
}

} // namespace velmor
