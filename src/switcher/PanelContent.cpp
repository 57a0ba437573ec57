// The panel content: the view value of the open session and its reload into the panel's view, and
// the selected card's rectangle on the screen.

#include "switcher/PanelContent.h"

#include "platform/screens/Screens.h"
#include "services/SwitcherSettings.h"
#include "switcher-views/SwitcherGrid.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher-views/SwitcherPanelTiming.h"
#include "switcher-views/WindowSwitcherHostingView.h"
#include "switcher/CloseBatch.h"
#include "switcher/LiveThumbnails.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelContentHost.h"
#include "switcher/PanelReflow.h"
#include "switcher/PanelWindows.h"
#include "switcher/WindowCloser.h"
#include "ui-kit/ViewTransaction.h"

#include <algorithm>

namespace velmor {

namespace {

std::optional<Color> storedColor(const std::optional<QString>& text)
{
    return text ? Color::fromHex(*text) : std::nullopt;
}

double titleFontSize(const QString& size)
{
    // Text that is neither small nor large, an empty one included, gets the middle size.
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

PanelContent::PanelContent(PanelContentHost& host) : host(host), self(std::make_shared<PanelContent*>(this)) {}

// A callback that has just locked its weak pointer keeps the shared slot alive past this
// destructor. Emptying the slot makes alive() answer null in that case too, not only once the slot
// is gone.
PanelContent::~PanelContent() { *self = nullptr; }

double PanelContent::contentReloadDuration()
{
    return SwitcherPanelTiming::contentReloadDuration(SwitcherPanelTiming::speedFactor());
}

// Builds a complete view value from the session, the parts' state and the settings. Each optional
// argument replaces the session's value on its own, so a caller that passes cards should pass
// matching pictures and an index within them. The callbacks set here carry later events from the
// view back to the host.
WindowSwitcherView PanelContent::makeSwitcherView(bool reportsCardFrames,
                                                  std::optional<std::vector<AXWindowInfo>> windows,
                                                  std::optional<std::vector<std::optional<QImage>>> thumbnails,
                                                  std::optional<int> selectedIndex)
{
    const OpenSession& session = host.session();
    CloseBatch& closeBatch = host.closeBatch();
    // Read once, so that the bottom inset and the title style handed to the view agree within one
    // value.
    const QString titleStyle = SwitcherSettings::titleStyle();
    WindowSwitcherView view;
    // Not one conditional expression: over a moved vector and the session's const one it yields a
    // const temporary, so the cards and their pictures would be copied twice, and given ones copied.
    if (windows) view.windows = std::move(*windows);
    else view.windows = session.cards();
    if (thumbnails) view.thumbnails = std::move(*thumbnails);
    else view.thumbnails = session.thumbnails();
    view.liveThumbnailFrames = host.liveThumbnails().frames();
    view.selectedIndex = selectedIndex.value_or(session.selectedIndex());
    view.thumbWidth = SwitcherGrid::kThumbWidth;
    view.thumbHeight = session.thumbHeight();
    view.titleHeight = 24;
    view.titleSideInset = SwitcherGrid::kSlotInset;
    view.pad = 26;
    view.glassEnabled = SwitcherSettings::glassPanelEnabled();
    view.glassHighTransparency = SwitcherSettings::glassHighTransparency();
    view.panelTopInset = SwitcherGrid::kTopInset;
    view.panelBottomInset = SwitcherGrid::bottomInset(titleStyle == u"float");
    view.floatCardTopInset = SwitcherGrid::kFloatBandAbove;
    // Revealed closes lose both picture and highlight, while windows that are merely closing lose
    // just the highlight. With 7 revealed and 7 and 9 closing, the picture of 7 is hidden and the
    // highlight is hidden for 7 and 9.
    view.hiddenThumbnailWindowIDs = closeBatch.state().revealedCloseWindowIDs;
    view.hiddenSelectionWindowIDs = closeBatch.state().revealedCloseWindowIDs;
    const std::set<uint32_t> closing = host.closingWindowIDs();
    view.hiddenSelectionWindowIDs.insert(closing.begin(), closing.end());
    const PanelReflowState& reflow = host.panelReflow().state();
    // The scroll stays pinned through a reflow, a page turn of the close batch, queued closes and
    // closes still pending. The slide below is suppressed for the two batch conditions alone, so a
    // single pending close pins the scroll but leaves the slide as it is.
    view.pinSelectionScroll = reflow.selectionFollowsLayout || closeBatch.state().isClosePageTurnInFlight ||
                              !closeBatch.state().closeQueue.empty() ||
                              !host.windowCloser().pendingCloseWindowIDs().empty();
    view.selectionFollowsLayout = reflow.selectionFollowsLayout;
    view.suppressSelectionSlide = closeBatch.state().isClosePageTurnInFlight || !closeBatch.state().closeQueue.empty();
    view.frozenColumnLayoutWidth = reflow.frozenColumnLayoutWidth;
    view.frozenContentHeight = reflow.frozenContentHeight;
    view.shrinkStartWindowIDs = reflow.shrinkStartWindowIDs;
    // Uses the same fallback as reloadSwitcherContent, so the view's shrink and the animation
    // around its reload last equally long.
    view.panelShrinkDuration = reflow.activeShrinkDuration.value_or(contentReloadDuration());
    view.cascadeStep = reflow.activeCascadeStep;
    view.maxColumns = SwitcherGrid::kMaxColumns;
    view.pageAnimation = SwitcherSettings::pageAnimation();
    view.initialPage = host.panelWindows().pageLayout().currentPage;
    view.forcedTopRow = closeBatch.state().forcedCloseTopRow;
    view.closePageTurnRequestID = closeBatch.state().pendingClosePageTurnRequestID;
    // A landing prune row reaches the view once.
    view.landingPruneTopRow = closeBatch.takeLandingPruneTopRow();
    view.manualNavForward = session.navigatesForward();

    const std::weak_ptr<PanelContent*> weak = weakSelf();
    // Copied into the callbacks as a number, so it keeps naming the session this view was built
    // for even after the session object moves on to the next generation.
    const int generation = session.generation();
    view.onWindowTap = [weak](int index) {
        PanelContent* content = alive(weak);
        // The radial popup takes the clicks while it is open.
        if (!content || content->host.isRadialPopupOpen()) return;
        content->host.confirmSelection(index);
    };
    // This report from the view and the grid calculation in updateSelectedThumbScreenRect both end
    // in storeSelectedThumbFrame, so the later of the two decides the stored rectangle.
    view.onSelectedThumbFrame = [weak](const QRectF& frame) {
        if (PanelContent* content = alive(weak)) content->storeSelectedThumbFrame(frame);
    };
    if (reportsCardFrames) {
        view.onCardFrames = [weak](const std::map<int, QRectF>& frames) {
            PanelContent* content = alive(weak);
            if (!content) return;
            // Stored before the tooltip update, so the session already holds the new frames when
            // that runs.
            content->host.session().setCardFrames(frames);
            content->host.panelWindows().updateFloatTooltip();
        };
    }
    // A page turn of an older session's close batch is no longer this session's business.
    view.onPinnedPageTurnStarted = [weak, generation](int requestID) {
        PanelContent* content = alive(weak);
        if (!content || content->host.session().generation() != generation) return false;
        return content->host.closeBatch().handleClosePageTurnStarted(requestID);
    };
    view.onPinnedPageTurnLanded = [weak, generation](int requestID, std::pair<int, int> rows) {
        PanelContent* content = alive(weak);
        if (!content || content->host.session().generation() != generation) return;
        CloseBatch& batch = content->host.closeBatch();
        // Only the turn now active may land: if request 4 lands after request 5 became active, it
        // is dropped and the batch state stays as it is.
        if (batch.state().activeClosePageTurnRequestID != requestID) return;
        batch.handleClosePageTurnLanded(requestID, rows.first, rows.second);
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

void PanelContent::reloadSwitcherContent(bool animated)
{
    const QPointer<WindowSwitcherHostingView>& hostingView = host.panelWindows().switcherHostingView();
    // The QPointer turns null when the view is deleted, so a reload without a panel view does
    // nothing, and the live video isn't touched either.
    if (!hostingView) return;
    // While something is live the video follows the selection before the view shows it.
    LiveThumbnails& live = host.liveThumbnails();
    if (live.isLiveThumbnailActive()) live.updateSelectedWindowVideo();
    WindowSwitcherHostingView& hosting = *hostingView;
    if (!animated) {
        applySwitcherRootView(hosting);
        return;
    }
    // During a shrink the content moves at the shrink's own duration; otherwise the reload
    // duration of the speed setting applies.
    const ViewAnimation animation{SwitcherPanelTiming::kCurve,
                                    host.panelReflow().state().activeShrinkDuration.value_or(contentReloadDuration())};
    ViewTransaction::withAnimation(animation, [&] { applySwitcherRootView(hosting); });
}

// Both the plain and the animated reload end here. The new root view is set first and the dots and
// tooltip follow. Building the view takes the landing prune row, so makeSwitcherView must not be
// called a second time for the same reload.
void PanelContent::applySwitcherRootView(WindowSwitcherHostingView& hostingView)
{
    hostingView.setRootView(makeSwitcherView(true));
    // A reflow or a close batch updates the dots when it ends.
    PanelWindows& windows = host.panelWindows();
    if (windows.switcherWindow() && !host.panelReflow().state().selectionFollowsLayout &&
        host.closeBatch().state().closeQueue.empty() && host.windowCloser().pendingCloseWindowIDs().empty())
        windows.updatePageDots();
    windows.updateFloatTooltip();
}

// Turns a frame measured from the panel's top left into server coordinates and stores it in the
// session. Without a panel window the earlier rectangle stays.
void PanelContent::storeSelectedThumbFrame(const QRectF& frame)
{
    const std::shared_ptr<SwitcherPanel>& window = host.panelWindows().switcherWindow();
    if (!window) return;
    const platform::ScreenRect panel = window->window().frame();
    // The card's top edge, from the panel's top, in server coordinates (y down from the primary
    // screen's top).
    const double referenceHeight = screens::primaryMaxY();
    // QRectF::bottom() is y plus height, so the height cancels out and the card's top remains.
    // With a primary top of 1000, a panel top of 800 and a frame at y 46 with height 165: 1000 -
    // ((800 - 211) + 165) = 246, which is 200 down to the panel plus 46 within it.
    host.session().setSelectedCardRect({panel.minX() + frame.x(),
                                        referenceHeight - ((panel.maxY() - frame.bottom()) + frame.height()),
                                        frame.width(), frame.height()});
}

// Works out the selected slot from the grid's measures alone, without waiting for the view to
// report a frame. It leaves the stored rectangle unchanged when there is no panel, no card, or a
// grid taller than the panel.
void PanelContent::updateSelectedThumbScreenRect()
{
    const PanelWindows& windows = host.panelWindows();
    const OpenSession& session = host.session();
    // The check for cards also keeps count - 1 below from becoming a negative index.
    if (!windows.switcherWindow() || session.cards().empty()) return;
    const bool floatTitles = SwitcherSettings::titleStyle() == u"float";
    const SwitcherPanelPlacement placement = windows.panelPlacement();
    // The height of a whole slot, picture plus the title bands above and below it. The bands
    // differ between floating titles and the others, so the row pitch depends on the style.
    const double card = session.thumbHeight() + (floatTitles ? SwitcherGrid::kFloatBandAbove + SwitcherGrid::kFloatBandBelow
                                                             : placement.titleBandAbove + SwitcherGrid::kBandBelow);
    const platform::ScreenRect panel = windows.switcherWindow()->window().frame();
    const int count = int(session.cards().size());
    const int columns = SwitcherGrid::columns(count, panel.width - 2 * SwitcherGrid::kSideMargin);
    // Rounds up so that a partly filled last row counts: 7 cards in 3 columns give (7 + 2) / 3 = 3
    // rows.
    const int rows = (count + columns - 1) / columns;
    // Gaps lie only between rows, hence one fewer than the rows; the insets are added once for the
    // whole grid.
    const double fullHeight =
        card * rows + (rows - 1) * SwitcherGrid::kGap + SwitcherGrid::kTopInset + SwitcherGrid::bottomInset(floatTitles);
    // With rows on other pages the selection may not be on the page shown.
    if (fullHeight > panel.height + 0.5) return;
    // The selection is stored apart from the cards and may point past a list that has shrunk:
    // index 6 with 5 cards becomes 4.
    const int index = std::min(count - 1, session.selectedIndex());
    // Cards fill row by row, so the remainder is the column and the integer quotient the row:
    // index 5 in 3 columns sits in column 2, row 1, both counted from 0.
    const QRectF slot((index % columns) * SwitcherGrid::kColumnPitch + SwitcherGrid::kSideMargin,
                      (index / columns) * (card + SwitcherGrid::kGap) + SwitcherGrid::kTopInset, SwitcherGrid::kSlotWidth,
                      card);
    storeSelectedThumbFrame(slot);
}

} // namespace velmor
