#pragma once
// The switcher's panel windows: the panel a session shows and the panels still fading out after
// their session, the click-catching overlay panel of each screen, the page dots under the panel,
// the floating title over the selected card, and the views of windows already off the screen that
// go once the main thread is idle. It places and sizes the panel (PanelWindows+Geometry: the
// placement from the settings, the frame of the current cards, the glide), shows and hides the
// dots (+PageDots), presents the panel with its overlays and fades it in (+Presentation), and
// carries the floating title (+FloatTooltip).
//
// The native windows of the panel and of the dots are made ahead of the first session, hidden, and
// the dots' window is kept between sessions and reused, so a session's opening makes none.
//
// It reads the open session and reaches the rest of the switcher through its PanelWindowsHost,
// given when it is made; the switcher makes it, owns it and outlives it. Main thread. Delayed steps
// hold the part weakly: none runs after it went.

#include "platform/Geometry.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/screens/Panel.h"
#include "switcher-views/SwitcherGridMetrics.h"
#include "switcher-views/SwitcherOverlayWindow.h"
#include "switcher-views/SwitcherPageDotsView.h"
#include "switcher-views/SwitcherPageLayout.h"
#include "switcher-views/SwitcherPanelPlacement.h"
#include "switcher-views/WindowSwitcherHostingView.h"
#include "switcher/SwitcherPanelSize.h"
#include "switcher/SwitcherTitleSize.h"
#include "ui-kit/HostingView.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmor {

class PanelWindowsHost;
class SwitcherPanel;
class SwitcherFloatTooltipView;
class FloatTooltipState;

class PanelWindows {
public:
    explicit PanelWindows(PanelWindowsHost& host);
    ~PanelWindows();
    PanelWindows(const PanelWindows&) = delete;
    PanelWindows& operator=(const PanelWindows&) = delete;

    // --- Panel size and title size ---
    static constexpr SwitcherPanelSize panelSize = SwitcherPanelSize::small;
    static constexpr double maxScreenWidthRatio = 0.78; // of the main screen's visible width
    static constexpr int maxVisibleGridRows = 3;         // further rows go to further pages
    // Taken from "switcher.titleSize" at each opening.
    SwitcherTitleSize titleSize() const { return currentTitleSize; }
    void setTitleSize(SwitcherTitleSize size) { currentTitleSize = size; }

    // --- The panel and the panels fading out ---
    // Present exactly while a session is open.
    const std::shared_ptr<SwitcherPanel>& switcherWindow() const { return panel; }
    // The grid view inside the panel's content.
    const QPointer<WindowSwitcherHostingView>& switcherHostingView() const { return hostingView; }
    // The session's end takes the panel out (the session then fades or closes it) and forgets its view.
    std::shared_ptr<SwitcherPanel> takeSwitcherWindow();
    void forgetHostingView() { hostingView = nullptr; }
    // Panels of ended sessions until their fade-out ends.
    const std::vector<std::shared_ptr<SwitcherPanel>>& fadingOutPanels() const { return fadingPanels; }
    void addFadingOutPanel(std::shared_ptr<SwitcherPanel> fading);
    std::vector<std::shared_ptr<SwitcherPanel>> takeFadingOutPanels();
    // False when the panel was not fading out (any more).
    bool removeFadingOutPanel(const std::shared_ptr<SwitcherPanel>& fading);
    // Keeps views whose windows are already ordered out until the main thread is idle: tearing a
    // panel's widgets down costs more than the rest of a close, and the window the user is
    // switching to is focused first.
    void retireViews(std::shared_ptr<void> views);
    const std::vector<std::shared_ptr<void>>& retiredViews() const { return retired; }

    // --- Panel geometry (PanelWindows+Geometry) ---
    // What places the panel now: the title settings, this session's title size, the position
    // settings and the main screen's visible frame.
    SwitcherPanelPlacement panelPlacement() const;
    // The band a card's title adds above its thumbnail in the panel frame for the styles other than
    // "float": 24, 26 or 30 points, so larger titles fit.
    static double titleBandAbove(SwitcherTitleSize size);
    SwitcherGridMetrics gridMetrics(int count, double thumbHeight, double availableWidth) const;
    // Screen coordinates; not clamped to the screen.
    platform::ScreenRect switcherPanelFrame(int count, double thumbHeight) const;
    // Brings the open panel, its dots, floating title and split popup to the frame of the current
    // cards; animated, the top-left corner stays. Without a panel only the completion runs.
    void applyPanelFrame(bool animated, std::optional<double> duration = std::nullopt,
                         std::function<void()> completion = {});
    // What the panel-position settings rows call after a change (traced as applyPanelFrame,
    // animated, duration from the change in size): the open panel glides to the frame the settings
    // place it at now, over the resize duration of its change in size, so a new vertical position
    // or offset moves it. Unlike the reflow's resize it keeps no corner. Without a panel nothing.
    void applyPanelFrameForPlacement();
    // Glides the open panel to the frame of the current cards, placed as the settings say.
    void applyPanelFrameForShrink(std::optional<double> duration = std::nullopt, std::function<void()> completion = {});
    // The reflow's duration laws with "switcher.panelAnimationSpeed" of now.
    static double cardReflowDuration(double distance);
    static double panelResizeDuration(double dx, double dy);
    static double panelShrinkDuration(double dx, double dy);

    // --- Pages and page dots (PanelWindows+PageDots) ---
    SwitcherPageLayout pageLayout() const;
    // Shows, resizes, refreshes or hides the dots to match the pages of the open panel.
    void updatePageDots();
    void createPageDotsWindow();
    void repositionPageDots(const platform::ScreenRect& panelFrame);
    void hidePageDots(bool immediately);
    // The dots window's state for n pages under a panel frame, as it is created.
    static screens::WindowState pageDotsWindowState(int pageCount, const platform::ScreenRect& panelFrame);
    const std::unique_ptr<screens::Panel>& pageDotsWindow() const { return dotsWindow; }
    const std::unique_ptr<HostingView<SwitcherPageDotsView>>& pageDotsHostingView() const { return dotsView; }
    int pageDotsCount() const { return dotsCount; }
    static constexpr int kPageDotsLevel = 102;
    static constexpr double kPageDotsGap = 5; // between the panel's bottom edge and the dots
    static constexpr double kPageDotsFadeOutDuration = 0.15;

    // --- Panel presentation (PanelWindows+Presentation) ---
    // Creates the panel for the current cards, shows it almost transparent with its overlays, dots
    // and floating title, lets its content settle for two main turns and then fades it in.
    void showSwitcherPanel();
    // Makes the panel's and the dots' native windows ahead of the first session, hidden, the
    // panel's for that many cards.
    void prepareSwitcherPanelWindows(int cardCount);
    bool isPresentAnimating() const { return presentAnimating; }
    void stopPresentAnimating() { presentAnimating = false; }
    // One clear click-catching panel per screen, replacing any before.
    void showOverlayWindows();
    void hideOverlayWindows();
    // Empties overlayWindows now and orders its panels out on the next main turn.
    void removeOverlayWindows();
    const std::vector<SwitcherOverlayWindow>& overlayWindows() const { return overlays; }
    static constexpr int kSwitcherPanelLevel = 101;
    static constexpr double switcherPresentStartAlpha = 0.02;
    static constexpr dispatch::Seconds kPresentSettleDelay = 0.01;
    static constexpr dispatch::Seconds kPresentFadeDelay = 0.06;
    static constexpr double kPresentFadeDuration = 0.4;

    // --- Floating title (PanelWindows+FloatTooltip): only with "switcher.titleStyle" "float" when
    // the panel is shown. The update places the bubble over the selected card; the reposition
    // carries it along with a new panel frame (gliding inside an animation group); the hide fades
    // it out unless `immediately`. ---
    void showFloatTooltip();
    void hideFloatTooltip(bool immediately);
    void repositionFloatTooltip(const platform::ScreenRect& panelFrame);
    void updateFloatTooltip();
    const std::unique_ptr<screens::Panel>& floatTooltipWindow() const { return tooltipWindow; }
    const std::shared_ptr<SwitcherFloatTooltipView>& floatTooltipHostingView() const { return tooltipView; }
    const std::shared_ptr<FloatTooltipState>& floatTooltipState() const { return tooltipState; }
    // As the host's cardGlobalFrame gives it.
    const std::optional<QRectF>& floatTooltipAnchorCard() const { return tooltipAnchorCard; }
    static constexpr int kFloatTooltipLevel = 102;
    static constexpr double kFloatTooltipFadeDuration = 0.15;

    // --- Test hooks ---
    // A panel in place of the session's, for tests that drive a session without presenting one.
    void setSwitcherWindowForTesting(std::shared_ptr<SwitcherPanel> shown);

private:
    using Weak = std::weak_ptr<PanelWindows*>;
    static PanelWindows* alive(const Weak& weak)
    {
        const auto strong = weak.lock();
        return strong ? *strong : nullptr;
    }

    // The resize and glide of the panel with its dots, floating title and split popup.
    void runPanelFrameAnimation(const platform::ScreenRect& frame, double duration, std::function<void()> completion);
    // Takes the view of dots that left the screen from their window, to show the next dots.
    void keepPageDotsView(std::unique_ptr<HostingView<SwitcherPageDotsView>>& view, screens::Panel& window);
    // The presentation's delayed steps; each does nothing once the part or the panel is gone.
    static void refreshPresentedPanel(const Weak& weak, const std::weak_ptr<SwitcherPanel>& shown,
                                      const QPointer<WindowSwitcherHostingView>& view);
    // The fade, counted from `begins` (uptime), the moment it was due.
    static void startPresentAnimation(const std::weak_ptr<SwitcherPanel>& shown, const Weak& weak, double begins);
    void handlePresentAnimationEnd();

    PanelWindowsHost& host;
    SwitcherTitleSize currentTitleSize = SwitcherTitleSize::medium;
    // Members go in the reverse order of their declaration: the panel last.
    std::shared_ptr<SwitcherPanel> panel;
    std::vector<std::shared_ptr<SwitcherPanel>> fadingPanels;
    std::vector<std::shared_ptr<void>> retired;
    std::vector<SwitcherOverlayWindow> overlays; // one per screen
    // Hidden dots whose native window is kept for the next dots (where the platform shows windows).
    std::unique_ptr<HostingView<SwitcherPageDotsView>> spareDotsView;
    // The dots' view is declared before the panel that shows it, so the panel goes first.
    std::unique_ptr<HostingView<SwitcherPageDotsView>> dotsView;
    std::unique_ptr<screens::Panel> dotsWindow;
    // Redraws the shown dots in a new appearance; removed when they are hidden, so dots fading out
    // (whose view may outlive the notification centre) observe nothing.
    QPointer<QObject> dotsAppearanceObserver;
    int dotsCount = 1;
    std::unique_ptr<screens::Panel> tooltipWindow;
    std::shared_ptr<SwitcherFloatTooltipView> tooltipView;
    std::shared_ptr<FloatTooltipState> tooltipState;
    std::optional<QRectF> tooltipAnchorCard;
    QPointer<WindowSwitcherHostingView> hostingView; // inside the panel's content
    bool presentAnimating = false;
    // Delayed steps hold the part weakly through this.
    std::shared_ptr<PanelWindows*> self;
};

} // namespace velmor
