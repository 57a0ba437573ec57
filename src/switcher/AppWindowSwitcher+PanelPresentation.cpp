#include "switcher/AppWindowSwitcher.h"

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
    panel.level = AppWindowSwitcher::kSwitcherPanelLevel;
    panel.collectionBehavior = kAllSpacesAndFullScreen;
    // Key without activating us, so the keys come to the session while the user's app stays active.
    panel.canBecomeKey = true;
    panel.canBecomeMain = false;
    panel.ignoresMouseEvents = false;
    // Almost transparent until the fade.
    panel.alphaValue = AppWindowSwitcher::switcherPresentStartAlpha;
    return panel;
}

} // namespace

void AppWindowSwitcher::showSwitcherPanel()
{
    // 1–2. The panel for the current cards.
    const bool glassEnabled = SwitcherSettings::glassPanelEnabled();
    const bool highTransparency = SwitcherSettings::glassHighTransparency();
    const ScreenRect frame = switcherPanelFrame(int(currentWindows.size()), currentThumbHeight);
    auto panel = std::make_shared<SwitcherPanel>(frame);
    screens::Panel& window = panel->window();
    const screens::WindowState shown = switcherPanelWindowState(frame);
    window.setOpaque(shown.isOpaque);
    window.setHasShadow(shown.hasShadow);
    window.setLevel(shown.level);
    window.setCollectionBehavior(shown.collectionBehavior);
    window.setCanBecomeKey(shown.canBecomeKey);
    window.setCanBecomeMain(shown.canBecomeMain);
    const std::weak_ptr<AppWindowSwitcher*> weak = weakSelf();
    panel->switcher = [weak]() -> SwitcherInputTarget* { return alive(weak); };

    // 3. Content, over a visual-effect background or not.
    auto* hosting = new WindowSwitcherHostingView(makeSwitcherView(true));
    std::optional<screens::VisualEffectView*> background;
    if (wantsVisualEffectBackground(glassEnabled, highTransparency)) background = makeVisualEffectBackground();
    panel->setContent(hosting, background);
    window.setFrame(frame, true);

    // 4–5. Stored first, so that what the first layout reports finds the panel.
    switcherWindow = panel;
    switcherHostingView = hosting;
    panel->layoutContent();
    panel->display();

    // 6. Input, the overlays around it, the dots under it, the floating title.
    window.setIgnoresMouseEvents(shown.ignoresMouseEvents);
    showOverlayWindows();
    createPageDotsWindow();
    showFloatTooltip();

    // 7. Almost transparent until the fade, then in front and key: a window shows at the alpha it
    // has when it is ordered in (an X11 compositor draws it at once), so the alpha comes first.
    window.setAlphaValue(shown.alphaValue);
    window.orderFrontRegardless();
    window.makeKey();
    isPresentAnimating = true;

    // 8. Two settling rebuilds, then the fade.
    const std::weak_ptr<SwitcherPanel> weakPanel = panel;
    const QPointer<WindowSwitcherHostingView> weakHosting = hosting;
    dispatch::main().async([weak, weakPanel, weakHosting] { refreshPresentedPanel(weak, weakPanel, weakHosting); });
    dispatch::main().asyncAfter(kPresentSettleDelay,
                                [weak, weakPanel, weakHosting] { refreshPresentedPanel(weak, weakPanel, weakHosting); });
    dispatch::main().asyncAfter(kPresentFadeDelay, [weak, weakPanel] { startPresentAnimation(weakPanel, weak); });
}

void AppWindowSwitcher::prepareSwitcherPanelWindows()
{
    if (!screens::windowing().showsContent()) return;
    // The window showSwitcherPanel sets up, for as many cards as the prewarm shows.
    const ScreenRect frame = switcherPanelFrame(kMaxUIPrewarmCards, currentThumbHeight);
    SwitcherPanel::prepareWindow(switcherPanelWindowState(frame));
    if (sparePageDotsView || pageDotsWindow) return;
    const screens::WindowState dots = pageDotsWindowState(2, frame);
    auto view = std::make_unique<HostingView<SwitcherPageDotsView>>(
        SwitcherPageDotsView{2, 0, screens::effectiveAppearance()});
    view->setGeometry(0, 0, int(dots.frame.width), int(dots.frame.height));
    screens::windowing().prepareContent(view.get(), dots);
    sparePageDotsView = std::move(view);
}

void AppWindowSwitcher::refreshPresentedPanel(const std::weak_ptr<AppWindowSwitcher*>& switcher,
                                              const std::weak_ptr<SwitcherPanel>& panel,
                                              const QPointer<WindowSwitcherHostingView>& hostingView)
{
    AppWindowSwitcher* s = alive(switcher);
    const std::shared_ptr<SwitcherPanel> p = panel.lock();
    // A closed session or a newer panel: nothing of this one is rebuilt.
    if (!s || !p || !hostingView || s->switcherWindow != p) return;
    hostingView->setRootView(s->makeSwitcherView(true));
    p->layoutContent();
    p->display();
}

void AppWindowSwitcher::startPresentAnimation(const std::weak_ptr<SwitcherPanel>& panel,
                                              const std::weak_ptr<AppWindowSwitcher*>& switcher)
{
    screens::AnimationContext::runAnimationGroup(
        [&](screens::AnimationContext& context) {
            context.duration = kPresentFadeDuration;
            context.timingFunction = SwitcherPanelTiming::kCurve;
            if (const std::shared_ptr<SwitcherPanel> p = panel.lock()) p->window().animator().setAlphaValue(1);
            if (AppWindowSwitcher* s = alive(switcher)) {
                if (s->pageDotsWindow) s->pageDotsWindow->animator().setAlphaValue(1);
                if (s->floatTooltipWindow) s->floatTooltipWindow->animator().setAlphaValue(1);
            }
        },
        [switcher] {
            if (AppWindowSwitcher* s = alive(switcher)) s->handlePresentAnimationEnd();
        });
}

void AppWindowSwitcher::handlePresentAnimationEnd()
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    isPresentAnimating = false;
    if (!switcherWindow) return;
    // A quick press: the trigger went up before the panel had faded in, so the highlighted card is
    // confirmed now.
    if (triggerModifiers != 0 && SwitcherSettings::autoConfirmOnRelease()) {
        const events::ModifierFlags required = triggerModifiers & events::kDeviceIndependentFlagsMask;
        const events::ModifierFlags held = events::currentModifierFlags();
        if (required == 0 || (held & required) != required) {
            appLog(QStringLiteral("[AppWindowSwitcher] 进入动画结束时修饰键已松开，快按直切高亮 idx=%1").arg(currentIndex));
            if (sessionTrace)
                sessionTrace(SwitcherSessionEvent::released,
                             {{QStringLiteral("source"), platform::Value(rawValue(TriggerReleaseSource::presentEnd))},
                              {QStringLiteral("autoConfirm"), platform::Value(true)},
                              {QStringLiteral("isPresentAnimating"), platform::Value(false)}});
            confirmOnTriggerRelease();
            return;
        }
    }
    reloadSwitcherContent(false);
}

void AppWindowSwitcher::showOverlayWindows()
{
    hideOverlayWindows();
    const std::weak_ptr<AppWindowSwitcher*> weak = weakSelf();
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
        overlay.view->switcher = [weak]() -> SwitcherInputTarget* { return alive(weak); };
        overlay.panel = std::make_unique<screens::Panel>(QStringLiteral("switcherOverlay"), initial);
        overlay.panel->setContentView(overlay.view.get());
        overlay.panel->setEventReceiver(overlay.view.get());
        overlay.panel->orderFrontRegardless();
        overlayWindows.push_back(std::move(overlay));
    }
}

void AppWindowSwitcher::hideOverlayWindows()
{
    for (SwitcherOverlayWindow& overlay : overlayWindows) overlay.panel->orderOut();
    overlayWindows.clear();
}

void AppWindowSwitcher::removeOverlayWindows()
{
    auto leaving = std::make_shared<std::vector<SwitcherOverlayWindow>>(std::move(overlayWindows));
    overlayWindows.clear();
    dispatch::main().async([leaving] {
        for (SwitcherOverlayWindow& overlay : *leaving) overlay.panel->orderOut();
        leaving->clear();
    });
}

} // namespace velmor
