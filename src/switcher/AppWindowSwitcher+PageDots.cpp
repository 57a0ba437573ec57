#include "switcher/AppWindowSwitcher.h"

#include "platform/screens/AnimationContext.h"
#include "platform/screens/Screens.h"
#include "platform/screens/Windowing.h"
#include "services/SwitcherSettings.h"
#include "switcher-views/SwitcherGrid.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher-views/SwitcherPanelTiming.h"
#include "ui-kit/ViewAppearance.h"

namespace velmor {

using platform::ScreenRect;

namespace {

// The dots panel for n pages: centred under the switcher panel, its top 5 points below the panel.
ScreenRect dotsFrame(int pageCount, const ScreenRect& panelFrame)
{
    const double width = SwitcherPageDotsView::width(pageCount);
    const double height = SwitcherPageDotsView::kHeight;
    return {panelFrame.midX() - width / 2, panelFrame.minY() - AppWindowSwitcher::kPageDotsGap - height, width, height};
}

// The dots for the pages, in the scheme the app draws in now.
SwitcherPageDotsView pageDotsFor(const SwitcherPageLayout& pages)
{
    return {pages.pageCount, pages.currentPage, screens::effectiveAppearance()};
}

} // namespace

SwitcherPageLayout AppWindowSwitcher::pageLayout() const
{
    const int count = int(currentWindows.size());
    const ScreenRect frame =
        switcherWindow ? switcherWindow->window().frame() : switcherPanelFrame(count, currentThumbHeight);
    return SwitcherGrid::pageLayout(count, currentIndex, currentThumbHeight, frame,
                                    SwitcherSettings::titleStyle() == u"float");
}

void AppWindowSwitcher::updatePageDots()
{
    if (!switcherWindow) return;
    const SwitcherPageLayout pages = pageLayout();
    if (pages.pageCount < 2) {
        hidePageDots(true);
        return;
    }
    if (pageDotsWindow && pageDotsHostingView) {
        // Resized only for a new page count, so a page turn does not move the dots.
        if (pages.pageCount != pageDotsCount) {
            const ScreenRect frame = dotsFrame(pages.pageCount, switcherWindow->window().frame());
            pageDotsWindow->setFrame(frame, true);
            pageDotsHostingView->setGeometry(0, 0, int(frame.width), int(frame.height));
            pageDotsCount = pages.pageCount;
        }
        pageDotsHostingView->setRootView(pageDotsFor(pages));
        return;
    }
    createPageDotsWindow();
    if (pageDotsWindow) pageDotsWindow->setAlphaValue(1);
}

void AppWindowSwitcher::createPageDotsWindow()
{
    hidePageDots(true);
    const SwitcherPageLayout pages = pageLayout();
    if (!switcherWindow || pages.pageCount < 2) return;

    const screens::WindowState initial = pageDotsWindowState(pages.pageCount, switcherWindow->window().frame());
    const ScreenRect frame = initial.frame;
    std::unique_ptr<HostingView<SwitcherPageDotsView>> hosting = std::move(sparePageDotsView);
    if (hosting) hosting->setRootView(pageDotsFor(pages));
    else hosting = std::make_unique<HostingView<SwitcherPageDotsView>>(pageDotsFor(pages));
    hosting->setGeometry(0, 0, int(frame.width), int(frame.height));
    // An appearance change while the dots are up redraws them in the new scheme.
    HostingView<SwitcherPageDotsView>* view = hosting.get();
    pageDotsAppearanceObserver = new AppearanceObserver(*view, [view] {
        SwitcherPageDotsView dots = view->rootView();
        dots.colorScheme = screens::effectiveAppearance();
        view->setRootView(dots);
    });
    auto window = std::make_unique<screens::Panel>(QStringLiteral("switcherPageDots"), initial);
    window->setContentView(hosting.get());
    window->orderFrontRegardless();

    pageDotsHostingView = std::move(hosting);
    pageDotsWindow = std::move(window);
    pageDotsCount = pages.pageCount;
}

screens::WindowState AppWindowSwitcher::pageDotsWindowState(int pageCount, const ScreenRect& panelFrame)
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

void AppWindowSwitcher::keepPageDotsView(std::unique_ptr<HostingView<SwitcherPageDotsView>>& view,
                                         screens::Panel& window)
{
    // Only a view whose native window exists is worth keeping, and one is enough.
    if (!view || sparePageDotsView || !view->testAttribute(Qt::WA_WState_Created) ||
        !screens::windowing().showsContent())
        return;
    window.setContentView(nullptr);
    view->hide();
    sparePageDotsView = std::move(view);
}

void AppWindowSwitcher::repositionPageDots(const ScreenRect& panelFrame)
{
    if (!pageDotsWindow) return;
    // Inside a group of a duration above 0 the dots glide with the panel; elsewhere they jump.
    pageDotsWindow->animator().setFrame(dotsFrame(pageDotsCount, panelFrame), true);
}

void AppWindowSwitcher::hidePageDots(bool immediately)
{
    pageDotsCount = 1;
    delete pageDotsAppearanceObserver.data();
    if (!pageDotsWindow) {
        pageDotsHostingView.reset();
        return;
    }
    // The fields are free at once, so new dots can appear while these still fade out. The pair
    // holds the window second, so it goes before the view it shows.
    auto fading = std::make_shared<std::pair<std::unique_ptr<HostingView<SwitcherPageDotsView>>,
                                             std::unique_ptr<screens::Panel>>>(std::move(pageDotsHostingView),
                                                                               std::move(pageDotsWindow));
    if (immediately) {
        fading->second->setAlphaValue(0);
        fading->second->orderOut();
        fading->second->close();
        keepPageDotsView(fading->first, *fading->second);
        retireViews(std::move(fading));
        return;
    }
    // The fading dots live until the fade's end, then go with their view.
    screens::Panel& panel = *fading->second;
    screens::AnimationContext::runAnimationGroup(
        [&](screens::AnimationContext& context) {
            context.duration = kPageDotsFadeOutDuration;
            context.timingFunction = SwitcherPanelTiming::kCurve;
            panel.animator().setAlphaValue(0);
        },
        [fading, weak = weakSelf()] {
            fading->second->orderOut();
            fading->second->close();
            if (AppWindowSwitcher* s = alive(weak)) s->keepPageDotsView(fading->first, *fading->second);
            fading->second.reset();
            fading->first.reset();
        });
}

} // namespace velmor
