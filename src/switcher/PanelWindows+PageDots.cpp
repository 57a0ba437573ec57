#include "switcher/PanelWindows.h"

#include "platform/screens/AnimationContext.h"
#include "platform/screens/Screens.h"
#include "platform/screens/Windowing.h"
#include "services/SwitcherSettings.h"
#include "switcher-views/SwitcherGrid.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher-views/SwitcherPanelTiming.h"
#include "switcher/PanelWindowsHost.h"
#include "ui-kit/ViewAppearance.h"

namespace velmor {

using platform::ScreenRect;

namespace {

// The dots panel for n pages: centred under the switcher panel, its top 5 points below the panel.
ScreenRect dotsFrame(int pageCount, const ScreenRect& panelFrame)
{
    const double width = SwitcherPageDotsView::width(pageCount);
    const double height = SwitcherPageDotsView::kHeight;
    return {panelFrame.midX() - width / 2, panelFrame.minY() - PanelWindows::kPageDotsGap - height, width, height};
}

// The dots for the pages, in the scheme the app draws in now.
SwitcherPageDotsView pageDotsFor(const SwitcherPageLayout& pages)
{
    return {pages.pageCount, pages.currentPage, screens::effectiveAppearance()};
}

} // namespace

SwitcherPageLayout PanelWindows::pageLayout() const
{
    const int count = int(host.cards().size());
    const ScreenRect frame =
        panel ? panel->window().frame() : switcherPanelFrame(count, host.thumbHeight());
    return SwitcherGrid::pageLayout(count, host.selectedIndex(), host.thumbHeight(), frame,
                                    SwitcherSettings::titleStyle() == u"float");
}

void PanelWindows::updatePageDots()
{
    if (!panel) return;
    const SwitcherPageLayout pages = pageLayout();
    if (pages.pageCount < 2) {
        hidePageDots(true);
        return;
    }
    if (dotsWindow && dotsView) {
        // Resized only for a new page count, so a page turn does not move the dots.
        if (pages.pageCount != dotsCount) {
            const ScreenRect frame = dotsFrame(pages.pageCount, panel->window().frame());
            dotsWindow->setFrame(frame, true);
            dotsView->setGeometry(0, 0, int(frame.width), int(frame.height));
            dotsCount = pages.pageCount;
        }
        dotsView->setRootView(pageDotsFor(pages));
        return;
    }
    createPageDotsWindow();
    if (dotsWindow) dotsWindow->setAlphaValue(1);
}

void PanelWindows::createPageDotsWindow()
{
    hidePageDots(true);
    const SwitcherPageLayout pages = pageLayout();
    if (!panel || pages.pageCount < 2) return;

    const screens::WindowState initial = pageDotsWindowState(pages.pageCount, panel->window().frame());
    const ScreenRect frame = initial.frame;
    std::unique_ptr<HostingView<SwitcherPageDotsView>> hosting = std::move(spareDotsView);
    if (hosting) hosting->setRootView(pageDotsFor(pages));
    else hosting = std::make_unique<HostingView<SwitcherPageDotsView>>(pageDotsFor(pages));
    hosting->setGeometry(0, 0, int(frame.width), int(frame.height));
    // An appearance change while the dots are up redraws them in the new scheme.
    HostingView<SwitcherPageDotsView>* view = hosting.get();
    dotsAppearanceObserver = new AppearanceObserver(*view, [view] {
        SwitcherPageDotsView dots = view->rootView();
        dots.colorScheme = screens::effectiveAppearance();
        view->setRootView(dots);
    });
    auto window = std::make_unique<screens::Panel>(QStringLiteral("switcherPageDots"), initial);
    window->setContentView(hosting.get());
    window->orderFrontRegardless();

    dotsView = std::move(hosting);
    dotsWindow = std::move(window);
    dotsCount = pages.pageCount;
}

screens::WindowState PanelWindows::pageDotsWindowState(int pageCount, const ScreenRect& panelFrame)
{
    screens::WindowState initial;
    initial.styleMask = screens::kStyleNonactivatingPanel;
    initial.frame = dotsFrame(pageCount, panelFrame);
    initial.isOpaque = false;
    initial.hasShadow = false;
    initial.level = kPageDotsLevel;
    initial.ignoresMouseEvents = true;
    initial.isMovable = false;
    initial.collectionBehavior = screens::kCanJoinAllSpaces | screens::kFullScreenAuxiliary;
    // Faded in with the switcher panel by the presentation.
    initial.alphaValue = switcherPresentStartAlpha;
    return initial;
}

void PanelWindows::keepPageDotsView(std::unique_ptr<HostingView<SwitcherPageDotsView>>& view,
                                         screens::Panel& window)
{
    // Only a view whose native window exists is worth keeping, and one is enough.
    if (!view || spareDotsView || !view->testAttribute(Qt::WA_WState_Created) ||
        !screens::windowing().showsContent())
        return;
    window.setContentView(nullptr);
    view->hide();
    spareDotsView = std::move(view);
}

void PanelWindows::repositionPageDots(const ScreenRect& panelFrame)
{
    if (!dotsWindow) return;
    // Inside a group of a duration above 0 the dots glide with the panel; elsewhere they jump.
    dotsWindow->animator().setFrame(dotsFrame(dotsCount, panelFrame), true);
}

void PanelWindows::hidePageDots(bool immediately)
{
    dotsCount = 1;
    delete dotsAppearanceObserver.data();
    if (!dotsWindow) {
        dotsView.reset();
        return;
    }
    // The fields are free at once, so new dots can appear while these still fade out. The pair
    // holds the window second, so it goes before the view it shows.
    auto fading = std::make_shared<std::pair<std::unique_ptr<HostingView<SwitcherPageDotsView>>,
                                             std::unique_ptr<screens::Panel>>>(std::move(dotsView),
                                                                               std::move(dotsWindow));
    if (immediately) {
        fading->second->setAlphaValue(0);
        fading->second->orderOut();
        fading->second->close();
        keepPageDotsView(fading->first, *fading->second);
        retireViews(std::move(fading));
        return;
    }
    // The fading dots live until the fade's end, then go with their view.
    screens::Panel& fadingWindow = *fading->second;
    screens::AnimationContext::runAnimationGroup(
        [&](screens::AnimationContext& context) {
            context.duration = kPageDotsFadeOutDuration;
            context.timingFunction = SwitcherPanelTiming::kCurve;
            fadingWindow.animator().setAlphaValue(0);
        },
        [fading, weak = Weak(self)] {
            fading->second->orderOut();
            fading->second->close();
            if (PanelWindows* windows = alive(weak)) windows->keepPageDotsView(fading->first, *fading->second);
            fading->second.reset();
            fading->first.reset();
        });
}

} // namespace velmor
