#include "switcher/AppWindowSwitcher.h"

#include "switcher/LiveThumbnails.h"

#include "platform/screens/Screens.h"
#include "services/SwitcherSettings.h"
#include "switcher-views/SwitcherGrid.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher-views/SwitcherPanelTiming.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelWindows.h"
#include "ui-kit/ViewTransaction.h"
#include "switcher/CloseBatch.h"
#include "switcher/PanelReflow.h"
#include "switcher/WindowCloser.h"

#include <algorithm>

namespace velmor {

namespace {

std::optional<Color> storedColor(const std::optional<QString>& text)
{
    return text ? Color::fromHex(*text) : std::nullopt;
}

double titleFontSize(const QString& size)
{
    if (size == u"small") return 15;
    if (size == u"large") return 22;
    return 18;
}

// Points per second of a title too long for its card.
double titleScrollSpeed(const QString& speed)
{
    if (speed == u"slow") return 40;
    if (speed == u"fast") return 110;
    return 70;
}

} // namespace

double AppWindowSwitcher::contentReloadDuration()
{
    return SwitcherPanelTiming::contentReloadDuration(SwitcherPanelTiming::speedFactor());
}

WindowSwitcherView AppWindowSwitcher::makeSwitcherView(bool reportsCardFrames,
                                                       std::optional<std::vector<AXWindowInfo>> windows,
                                                       std::optional<std::vector<std::optional<QImage>>> thumbnails,
                                                       std::optional<int> selectedIndex)
{
    const QString titleStyle = SwitcherSettings::titleStyle();
    WindowSwitcherView view;
    view.windows = windows ? std::move(*windows) : session().cards();
    view.thumbnails = thumbnails ? std::move(*thumbnails) : session().thumbnails();
    view.liveThumbnailFrames = liveThumbnails().frames();
    view.selectedIndex = selectedIndex.value_or(session().selectedIndex());
    view.thumbWidth = SwitcherGrid::kThumbWidth;
    view.thumbHeight = session().thumbHeight();
    view.titleHeight = 24;
    view.titleSideInset = SwitcherGrid::kSlotInset;
    view.pad = 26;
    view.glassEnabled = SwitcherSettings::glassPanelEnabled();
    view.glassHighTransparency = SwitcherSettings::glassHighTransparency();
    view.panelTopInset = SwitcherGrid::kTopInset;
    view.panelBottomInset = SwitcherGrid::bottomInset(titleStyle == u"float");
    view.floatCardTopInset = SwitcherGrid::kFloatBandAbove;
    view.hiddenThumbnailWindowIDs = closeBatch().state().revealedCloseWindowIDs;
    view.hiddenSelectionWindowIDs = closeBatch().state().revealedCloseWindowIDs;
    const std::set<uint32_t> closing = closingWindowIDs();
    view.hiddenSelectionWindowIDs.insert(closing.begin(), closing.end());
    const PanelReflowState& reflow = panelReflow().state();
    view.pinSelectionScroll =
        reflow.selectionFollowsLayout || closeBatch().state().isClosePageTurnInFlight || !closeBatch().state().closeQueue.empty() || !windowCloser().pendingCloseWindowIDs().empty();
    view.selectionFollowsLayout = reflow.selectionFollowsLayout;
    view.suppressSelectionSlide = closeBatch().state().isClosePageTurnInFlight || !closeBatch().state().closeQueue.empty();
    view.frozenColumnLayoutWidth = reflow.frozenColumnLayoutWidth;
    view.frozenContentHeight = reflow.frozenContentHeight;
    view.shrinkStartWindowIDs = reflow.shrinkStartWindowIDs;
    view.panelShrinkDuration = reflow.activeShrinkDuration.value_or(contentReloadDuration());
    view.cascadeStep = reflow.activeCascadeStep;
    view.maxColumns = SwitcherGrid::kMaxColumns;
    view.pageAnimation = SwitcherSettings::pageAnimation();
    view.initialPage = panelWindows().pageLayout().currentPage;
    view.forcedTopRow = closeBatch().state().forcedCloseTopRow;
    view.closePageTurnRequestID = closeBatch().state().pendingClosePageTurnRequestID;
    // A landing prune row reaches the view once.
    view.landingPruneTopRow = closeBatch().takeLandingPruneTopRow();
    view.manualNavForward = session().navigatesForward();

    const std::weak_ptr<AppWindowSwitcher*> weak = weakSelf();
    const int generation = session().generation();
    view.onWindowTap = [weak](int index) {
        AppWindowSwitcher* s = alive(weak);
        // The radial popup takes the clicks while it is open.
        if (!s || s->isRadialPopupOpen()) return;
        s->confirmSelection(index);
    };
    view.onSelectedThumbFrame = [weak](const QRectF& frame) {
        if (AppWindowSwitcher* s = alive(weak)) s->storeSelectedThumbFrame(frame);
    };
    if (reportsCardFrames) {
        view.onCardFrames = [weak](const std::map<int, QRectF>& frames) {
            AppWindowSwitcher* s = alive(weak);
            if (!s) return;
            s->session().setCardFrames(frames);
            s->panelWindows().updateFloatTooltip();
        };
    }
    // A page turn of an older session's close batch is no longer this session's business.
    view.onPinnedPageTurnStarted = [weak, generation](int requestID) {
        AppWindowSwitcher* s = alive(weak);
        if (!s || s->session().generation() != generation) return false;
        return s->closeBatch().handleClosePageTurnStarted(requestID);
    };
    view.onPinnedPageTurnLanded = [weak, generation](int requestID, std::pair<int, int> rows) {
        AppWindowSwitcher* s = alive(weak);
        if (!s || s->session().generation() != generation || s->closeBatch().state().activeClosePageTurnRequestID != requestID) return;
        s->closeBatch().handleClosePageTurnLanded(requestID, rows.first, rows.second);
    };

    view.customTitleColor = storedColor(SwitcherSettings::titleColor());
    view.customSelectionColor = storedColor(SwitcherSettings::selectionColor());
    view.showStatusIcons = SwitcherSettings::windowIcons();
    view.titleStyle = titleStyle;
    view.titleFontSize = titleFontSize(SwitcherSettings::titleSize());
    view.titleScrollSpeed = titleScrollSpeed(SwitcherSettings::titleScrollSpeed());
    view.imageFit = SwitcherSettings::imageFit();
    return view;
}

void AppWindowSwitcher::reloadSwitcherContent(bool animated)
{
    if (!panelWindows().switcherHostingView()) return;
    // While something is live the video follows the selection before the view shows it.
    if (liveThumbnails().isLiveThumbnailActive()) liveThumbnails().updateSelectedWindowVideo();
    WindowSwitcherHostingView& hosting = *panelWindows().switcherHostingView();
    if (!animated) {
        applySwitcherRootView(hosting);
        return;
    }
    const ViewAnimation animation{SwitcherPanelTiming::kCurve,
                                    panelReflow().state().activeShrinkDuration.value_or(contentReloadDuration())};
    ViewTransaction::withAnimation(animation, [&] { applySwitcherRootView(hosting); });
}

void AppWindowSwitcher::applySwitcherRootView(WindowSwitcherHostingView& hostingView)
{
    hostingView.setRootView(makeSwitcherView(true));
    // A reflow or a close batch updates the dots when it ends.
    if (switcherWindow() && !panelReflow().state().selectionFollowsLayout && closeBatch().state().closeQueue.empty() &&
        windowCloser().pendingCloseWindowIDs().empty())
        panelWindows().updatePageDots();
    panelWindows().updateFloatTooltip();
}

void AppWindowSwitcher::storeSelectedThumbFrame(const QRectF& frame)
{
    if (!switcherWindow()) return;
    const platform::ScreenRect panel = switcherWindow()->window().frame();
    // The card's top edge, from the panel's top, in server coordinates (y down from the primary
    // screen's top).
    const double referenceHeight = screens::primaryMaxY();
    session().setSelectedCardRect({panel.minX() + frame.x(),
                                   referenceHeight - ((panel.maxY() - frame.bottom()) + frame.height()), frame.width(),
                                   frame.height()});
}

void AppWindowSwitcher::updateSelectedThumbScreenRect()
{
    if (!switcherWindow() || session().cards().empty()) return;
    const bool floatTitles = SwitcherSettings::titleStyle() == u"float";
    const SwitcherPanelPlacement placement = panelWindows().panelPlacement();
    const double card = session().thumbHeight() + (floatTitles ? SwitcherGrid::kFloatBandAbove + SwitcherGrid::kFloatBandBelow
                                                          : placement.titleBandAbove + SwitcherGrid::kBandBelow);
    const platform::ScreenRect panel = switcherWindow()->window().frame();
    const int count = int(session().cards().size());
    const int columns = SwitcherGrid::columns(count, panel.width - 2 * SwitcherGrid::kSideMargin);
    const int rows = (count + columns - 1) / columns;
    const double fullHeight =
        card * rows + (rows - 1) * SwitcherGrid::kGap + SwitcherGrid::kTopInset + SwitcherGrid::bottomInset(floatTitles);
    // With rows on other pages the selection may not be on the page shown.
    if (fullHeight > panel.height + 0.5) return;
    const int index = std::min(count - 1, session().selectedIndex());
    const QRectF slot((index % columns) * SwitcherGrid::kColumnPitch + SwitcherGrid::kSideMargin,
                      (index / columns) * (card + SwitcherGrid::kGap) + SwitcherGrid::kTopInset, SwitcherGrid::kSlotWidth,
                      card);
    storeSelectedThumbFrame(slot);
}

void AppWindowSwitcher::refreshPanelContent()
{
    if (!panelWindows().switcherHostingView()) return;
    if (liveThumbnails().isLiveThumbnailActive()) liveThumbnails().updateSelectedWindowVideo();
    applySwitcherRootView(*panelWindows().switcherHostingView());
}

} // namespace velmor
