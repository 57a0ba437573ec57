/*
 * Chooses the page of the grid that is shown and carries a page turn from its start to its
 * landing. showPage starts either a fade, where the new page counts as shown at once, or a slide,
 * where it waits in state.incomingPage. commitSlide sets the slide moving one turn of the main
 * queue later, and landSlide makes the page the shown one when the duration is over. A newer turn,
 * a changed slot count or a switch to the pinned layout ends a slide early through dropTrack. Work
 * put on the queue holds a QPointer, because the view can be gone before it runs.
 */
#include "switcher-views/SwitcherGridEvent.h"
#include "switcher-views/SwitcherPanelTiming.h"
#include "switcher-views/WindowSwitcherHostingView.h"

namespace velmor {

namespace {

void tracePageTurn(int from, int to, bool forward, const char* mode, const platform::Value& axis, double duration)
{
    traceGrid([&] {
        return SwitcherGridEvent{QStringLiteral("pageTurn"),
                                 {{QStringLiteral("from"), from}, {QStringLiteral("to"), to}, {QStringLiteral("forward"), forward},
                                  {QStringLiteral("mode"), mode}, {QStringLiteral("axis"), axis},
                                  {QStringLiteral("duration"), duration}}};
    });
}

void tracePageLanded(int page)
{
    traceGrid([&] { return SwitcherGridEvent{QStringLiteral("pageLanded"), {{QStringLiteral("page"), page}}}; });
}

} // namespace

void WindowSwitcherHostingView::appear()
{
    viewAppeared = true;
    reflowAtAppearance();
    // The first frames are known once the first layout has run: look on the next turn, once more
    // 0.1 s later, then give up.
    const QPointer<WindowSwitcherHostingView> self(this);
    dispatch::main().async([self] {
        if (self) self->reportSelectedFrameAtAppearance(false);
    });
    pruneAtAppearance();
    pageTurnRequest();
    landingPrune();
    if (!root.pinSelectionScroll) pagedAppearance();
    // Stored last, so that noteSlotCount does not take the first count for a change.
    lastSlotCount = slotCount();
}

void WindowSwitcherHostingView::reportSelectedFrameAtAppearance(bool lastLook)
{
    const auto it = state.globalCardFrames.find(root.selectedIndex);
    if (it != state.globalCardFrames.end() && it->second.width() > 0) {
        traceGrid([&] {
            return SwitcherGridEvent{QStringLiteral("selectedFrame"),
                                     {{QStringLiteral("index"), root.selectedIndex}, {QStringLiteral("frame"), gridRectValue(it->second)}}};
        });
        if (root.onSelectedThumbFrame) root.onSelectedThumbFrame(it->second);
        return;
    }
    // The first look passes false and books one more with true, which stops here; the chain cannot
    // go on.
    if (lastLook) return;
    const QPointer<WindowSwitcherHostingView> self(this);
    dispatch::main().asyncAfter(0.1, [self] {
        if (self) self->reportSelectedFrameAtAppearance(true);
    });
}

void WindowSwitcherHostingView::pagedAppearance()
{
    pagedLayoutShown = true;
    const int c = columns(), r = rows();
    if (c >= 1 && r >= 1 && root.selectedIndex >= 0 && root.selectedIndex < slotCount()) {
        // Integer division gives first the row, then the page: with 4 columns and 2 rows, index 11
        // is in row 2 and so on page 1, whose top row is 2.
        const int page = std::clamp(root.selectedIndex / c / r, 0, pageCount() - 1);
        state.scrollTopRow = page * r;
        // The first appearance is traced even if the page number is the one already stored.
        if (page != state.displayPage || !state.hasAppeared) {
            state.displayPage = page;
            traceGrid([&] { return SwitcherGridEvent{QStringLiteral("pageSettled"), {{QStringLiteral("page"), page}}}; });
        }
    }
    // Set after the test above, which reads it, and also when the selection is out of range.
    state.hasAppeared = true;
}

void WindowSwitcherHostingView::selectionChange()
{
    if (root.pinSelectionScroll) return;
    showPage(root.selectedIndex, columns(), rows(), root.manualNavForward, nullptr);
    // These are the frames of the last layout. A card on a page not yet laid out has none, and
    // reportFrames sends it once a layout brings it in.
    const auto it = state.globalCardFrames.find(root.selectedIndex);
    if (it == state.globalCardFrames.end() || !(it->second.width() > 0)) return;
    traceGrid([&] {
        return SwitcherGridEvent{QStringLiteral("selectedFrame"),
                                 {{QStringLiteral("index"), root.selectedIndex}, {QStringLiteral("frame"), gridRectValue(it->second)}}};
    });
    if (root.onSelectedThumbFrame) root.onSelectedThumbFrame(it->second);
}

void WindowSwitcherHostingView::noteSlotCount()
{
    const int count = slotCount();
    if (count == lastSlotCount) return;
    // Stored before the call, so each change of the count is handled once.
    lastSlotCount = count;
    slotCountChange();
}

// Goes straight to the selected card's page without animation, since a running turn was worked out
// for the old number of slots. The pinned layout and an invalid selection leave everything as it
// is.
void WindowSwitcherHostingView::slotCountChange()
{
    const int c = columns(), r = rows();
    if (root.pinSelectionScroll || c < 1 || r < 1 || root.selectedIndex < 0 || root.selectedIndex >= slotCount()) return;
    const int page = std::clamp(root.selectedIndex / c / r, 0, pageCount() - 1);
    state.scrollTopRow = page * r;
    if (state.incomingPage) dropTrack("slotCount");
    // Needed without a slide too: a fade keeps its landing work pending while incomingPage is
    // empty.
    dropTrackWork();
    state.incomingPage.reset();
    state.trackCommitted = false;
    if (page != state.displayPage) {
        state.displayPage = page;
        traceGrid([&] { return SwitcherGridEvent{QStringLiteral("pageSettled"), {{QStringLiteral("page"), page}}}; });
    }
}

void WindowSwitcherHostingView::pinningChange(bool wasPinned)
{
    if (!wasPinned && root.pinSelectionScroll) {
        if (!state.incomingPage) return;
        // The page sliding in lands at once.
        const int page = *state.incomingPage;
        // The page number was copied first, because dropTrack clears incomingPage.
        dropTrack("pinning");
        state.displayPage = page;
        return;
    }
    // Back to the paged layout, which appears again.
    if (wasPinned && !root.pinSelectionScroll) pagedAppearance();
}

// Cancels the pending landing of a slide or a fade. The completion handed to showPage goes with it
// and is not run.
void WindowSwitcherHostingView::dropTrackWork()
{
    if (state.trackLandingWork) state.trackLandingWork->cancel();
    state.trackLandingWork.reset();
    state.trackLandingDue.reset();
}

// Clears the slide but leaves displayPage alone, so each caller has to say where the grid ends up:
// on the incoming page, or on the selection's page after a changed slot count.
void WindowSwitcherHostingView::dropTrack(const char* reason)
{
    if (state.incomingPage) {
        const int page = *state.incomingPage;
        traceGrid([&] {
            return SwitcherGridEvent{QStringLiteral("pageDropped"),
                                     {{QStringLiteral("reason"), QString::fromLatin1(reason)}, {QStringLiteral("page"), page}}};
        });
    }
    dropTrackWork();
    state.incomingPage.reset();
    state.trackCommitted = false;
    trackAnimation.reset();
}

void WindowSwitcherHostingView::showPage(int index, int c, int r, bool forward, std::function<void()> completion)
{
    const int n = slotCount();
    // An empty grid or an index out of range ends here, without calling the completion.
    if (c < 1 || r < 1 || index < 0 || index >= n) return;
    const int pages = pageCount();
    // With 3 columns, 2 rows and 3 pages, index 13 is in row 4 and on page 2; the top row becomes
    // 4. The clamp keeps the result within the existing pages.
    const int target = pages == 1 ? 0 : std::clamp(index / c / r, 0, pages - 1);
    state.scrollTopRow = target * r;
    const double duration = WindowSwitcherView::pageTurnDuration(r);
    const QPointer<WindowSwitcherHostingView> self(this);

    if (root.pageAnimation == u"fade") {
        dropTrackWork();
        state.incomingPage.reset();
        state.trackCommitted = false;
        if (target == state.displayPage) {
            // Nothing has to turn, so the completion runs at once, inside this call.
            if (completion) completion();
            return;
        }
        tracePageTurn(state.displayPage, target, forward, "fade", platform::Value(), duration);
        // Reads displayPage as the page to fade from, so it has to come before the assignment of
        // the target below.
        pageFade = PageFade{state.displayPage, target,
                            SwitcherGridAnimation{QStringLiteral("pageFade"), QPointF(0, 0), QPointF(1, 0), dispatch::uptime(),
                                                  duration, 0, SwitcherPanelTiming::kEaseInOut}};
        state.displayPage = target;
        // Without a completion no landing work is booked, and so no landing is traced either.
        if (!completion) return;
        state.trackLandingWork = dispatch::WorkItem::create([self, target, completion] {
            // If another turn has changed the page meanwhile, this landing is out of date and its
            // completion is not called.
            if (!self || self->state.displayPage != target) return;
            self->state.trackLandingWork.reset();
            self->state.trackLandingDue.reset();
            tracePageLanded(target);
            completion();
        });
        state.trackLandingDue = dispatch::uptime() + duration;
        dispatch::main().asyncAfter(duration, state.trackLandingWork);
        return;
    }

    if (state.incomingPage) {
        // A newer turn: the running one lands at once.
        const int landed = *state.incomingPage;
        dropTrack("superseded");
        // The page that was sliding in becomes the starting point of the new turn. If a slide from
        // 0 to 1 is met by a request for page 1, the grid lands on 1 and the next test finds
        // nothing left to do.
        state.displayPage = landed;
    }
    if (target == state.displayPage) {
        if (completion) completion();
        return;
    }
    tracePageTurn(state.displayPage, target, forward, "slide",
                  root.pageAnimation == u"vertical" ? "vertical" : "horizontal", duration);
    // The direction comes from the caller, not from the page numbers, so a turn from the last page
    // to the first can still slide forward.
    state.trackForward = forward;
    state.incomingPage = target;
    // Uncommitted, the track rests with the old page in view while the incoming page is laid out
    // beside it.
    state.trackCommitted = false;
    trackAnimation.reset();
    // The staged track is laid out first; the slide starts one turn later.
    dispatch::main().async([self, target] {
        if (self) self->commitSlide(target);
    });
    state.trackLandingWork = dispatch::WorkItem::create([self, target, completion] {
        // Lands only the slide it was booked for; a newer one has another target, or none is left.
        if (!self || self->state.incomingPage != target) return;
        // Landed before the completion runs, so the completion finds the new page in displayPage.
        self->landSlide(target);
        if (completion) completion();
    });
    state.trackLandingDue = dispatch::uptime() + duration;
    dispatch::main().asyncAfter(duration, state.trackLandingWork);
}

void WindowSwitcherHostingView::commitSlide(int target)
{
    state.trackCommitted = true;
    if (state.incomingPage != target) return;
    // Forward, the track runs from 0 to minus one page; backward, from minus one page to 0.
    const QPointF from = state.trackForward ? QPointF() : trackTravel();
    const QPointF to = state.trackForward ? trackTravel() : QPointF();
    trackAnimation = SwitcherGridAnimation{QStringLiteral("track"), from, to, dispatch::uptime(),
                                           WindowSwitcherView::pageTurnDuration(rows()), 0, SwitcherPanelTiming::kEaseInOut};
    // The commit changes the track's resting offset, so this layout reports frames with the
    // incoming page in its final place. It also starts the display link that moves the slide.
    relayout(Motion{});
}

// Makes the target the shown page and takes the track away. The slide ended with that page at the
// grid's origin, where a page without a track also lies, so nothing jumps.
void WindowSwitcherHostingView::landSlide(int target)
{
    state.displayPage = target;
    state.incomingPage.reset();
    state.trackCommitted = false;
    state.trackLandingWork.reset();
    state.trackLandingDue.reset();
    trackAnimation.reset();
    tracePageLanded(target);
    // Comes after the state is cleared, because shownLayers and layerOrigin read it; the old page
    // is then no longer a layer and its cells are erased.
    relayout(Motion{});
}

} // namespace velmor
