/*
 * Lays out the switcher's grid and puts it on screen with widgets. relayout decides which window
 * sits in which slot of which layer, turns the difference from the cells it already has into moves
 * and fades, and hands over to placeWidgets, which places the widgets for the present moment.
 * While something still runs, a display link calls frameTick, which places again or, once a fade
 * has ended, lays out again. A position is a layer's origin plus a place local to that layer, so a
 * page can slide without its cells changing. Layer -1 is the continuous reflow grid; the other
 * layers are page numbers.
 */
#include "platform/screens/Screens.h"
#include "switcher-views/SwitcherGridEvent.h"
#include "switcher-views/SwitcherPanelTiming.h"
#include "switcher-views/WindowSwitcherHostingView.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>

#include <cmath>

namespace velmor {

namespace {

// The highlight over the selected card, with room for its glow; it takes no clicks.
class SelectionOverlayView : public QWidget {
public:
    // Room kept on all four sides of the frame. placeWidgets subtracts the same margin from the
    // widget's position, so both must use this constant.
    static constexpr double kMargin = SwitcherSelectionFrame::kGlowRadius + SwitcherSelectionFrame::kGlowOffsetY + 4;

    explicit SelectionOverlayView(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Whether the look changed.
    bool setFrame(const SwitcherSelectionFrame& next)
    {
        // An equal look skips the resize and the repaint, and the caller then counts no drawn
        // change.
        if (next == frame) return false;
        frame = next;
        // Widget sizes are whole numbers; rounding down would cut the last partial pixel of the
        // glow at the right and bottom.
        resize(static_cast<int>(std::ceil(frame.size.width() + 2 * kMargin)),
               static_cast<int>(std::ceil(frame.size.height() + 2 * kMargin)));
        update();
        return true;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Starts one margin in, because a widget cannot paint left of or above its own origin.
        frame.paint(painter, QPointF(kMargin, kMargin));
    }

private:
    SwitcherSelectionFrame frame;
};

// Whether the view's opacity changed.
bool setOpacity(QWidget& view, double opacity)
{
    // Null both when the view has no effect and when its effect is of another kind.
    auto* effect = dynamic_cast<QGraphicsOpacityEffect*>(view.graphicsEffect());
    // At full opacity the effect is taken off instead of being set to 1, because Qt renders a
    // widget with an effect through an offscreen pixmap. Having had one means the view was not
    // plain before, which counts as a change.
    if (opacity >= 1) {
        if (effect) view.setGraphicsEffect(nullptr);
        return effect != nullptr;
    }
    if (!effect) {
        // Qt starts a new opacity effect at 0.7, so this branch must go on to the setOpacity call
        // below.
        effect = new QGraphicsOpacityEffect(&view);
        view.setGraphicsEffect(effect);
    } else if (effect->opacity() == opacity) {
        return false;
    }
    effect->setOpacity(opacity);
    return true;
}

} // namespace

// The reflow grid excludes every page layer. Otherwise up to three sources add a page, and the set
// merges equal numbers, so no page is laid out twice.
std::set<int> WindowSwitcherHostingView::shownLayers() const
{
    if (showsReflowGrid()) return {-1};
    std::set<int> layers{currentPage()};
    if (showsTrack()) layers.insert(*state.incomingPage);
    // The page fading out keeps its cells until the fade is over; without this they would vanish
    // at its start.
    if (pageFade && !pageFade->progress.isFinished(dispatch::uptime())) layers.insert(pageFade->from);
    return layers;
}

// The track holds two pages side by side, the lower place at 0 and the other one page further
// along the axis. With a grid 1000 wide, a forward turn has the current page at 0 and the incoming
// one at 1000. A backward turn has the incoming page at 0 and the current one at 1000.
QPointF WindowSwitcherHostingView::pageTrackPosition(int page) const
{
    const QPointF axis = root.pageAnimation == u"vertical" ? QPointF(0, root.pageHeight(rows())) : QPointF(gridWidth(), 0);
    const bool first = state.trackForward ? page == currentPage() : page == state.incomingPage;
    return first ? QPointF() : axis;
}

// Always towards the negative side, whatever the direction of the turn: a backward turn runs the
// same distance from its far end to zero.
QPointF WindowSwitcherHostingView::trackTravel() const
{
    return root.pageAnimation == u"vertical" ? QPointF(0, -root.pageHeight(rows())) : QPointF(-gridWidth(), 0);
}

// Before the commit the offset keeps the current page in view, after it the incoming one. With a
// width of 1000, a backward turn rests at -1000 while staged, which puts the current page at 1000
// - 1000 = 0, and at 0 once committed.
QPointF WindowSwitcherHostingView::restingTrackOffset() const
{
    // Forward: from 0 to the travel; backward: from the travel back to 0.
    return state.trackForward == state.trackCommitted ? trackTravel() : QPointF();
}

QPointF WindowSwitcherHostingView::trackOffset() const
{
    if (!showsTrack()) return {};
    // There is no animation between the staging of a slide and its commit, so the resting offset
    // holds the old page in place.
    return trackAnimation ? trackAnimation->valueAt(dispatch::uptime()) : restingTrackOffset();
}

// With `resting` set, the answer ignores a running slide and gives the place where the track will
// stop. Frame reports use that; drawing uses the moving value.
QPointF WindowSwitcherHostingView::layerOrigin(int layer, double now, bool resting) const
{
    const QPointF base(root.sideInset(), root.panelTopInset);
    // Scrolling is done by shifting the whole layer up: with top row 2 its origin lies two row
    // pitches higher, and row 2 lands at the top.
    if (layer < 0) return base - QPointF(0, pinnedTopRow() * root.rowPitch());
    if (showsTrack() && (layer == currentPage() || layer == state.incomingPage)) {
        const QPointF offset = resting || !trackAnimation ? restingTrackOffset() : trackAnimation->valueAt(now);
        return base + pageTrackPosition(layer) + offset;
    }
    return base;
}

// The two pages of a fade share one progress value: at 0.25 the old page has opacity 0.75 and the
// new one 0.25. Layers outside the fade stay opaque.
double WindowSwitcherHostingView::layerOpacity(int layer, double now) const
{
    if (!pageFade) return 1;
    const double x = pageFade->progress.valueAt(now).x();
    if (layer == pageFade->from) return 1 - x;
    if (layer == pageFade->to) return x;
    return 1;
}

QPointF WindowSwitcherHostingView::cellOffset(const Cell& cell, double now) const
{
    // `local` already holds the destination while a move runs, so the move's value has to win.
    return layerOrigin(cell.layer, now) + (cell.move ? cell.move->valueAt(now) : cell.local);
}

double WindowSwitcherHostingView::cellOpacity(const Cell& cell, double now) const
{
    // A leaving cell without a fade counts as invisible. The cell's own opacity multiplies with
    // its page's: 0.5 in a page at 0.5 gives 0.25.
    const double own = cell.fade ? cell.fade->valueAt(now).x() : (cell.leaving ? 0.0 : 1.0);
    return own * layerOpacity(cell.layer, now);
}

// Brings cells, overlay and reported frames in line with the present windows and page state.
// `motion` says how changes are animated; an empty Motion starts no new card moves or fades, but
// lets running ones go on where the target has not changed.
void WindowSwitcherHostingView::relayout(const Motion& motion)
{
    // One reading of the clock serves the whole pass, so all animations started here begin
    // together.
    const double now = dispatch::uptime();
    const std::vector<uint32_t> ids = layoutWindowIDs();
    const int n = static_cast<int>(ids.size()), c = columns(), r = rows();
    std::map<uint32_t, int> indexByID;
    // emplace keeps the first index if a window ID occurs twice.
    for (size_t i = 0; i < root.windows.size(); ++i) indexByID.emplace(root.windows[i].windowID, static_cast<int>(i));

    struct Target {
        int slot;
        int layer;
        QPointF local;
        bool reduced;
    };
    std::map<uint32_t, Target> targets;
    const std::set<int> layers = shownLayers();
    // Slots run row by row: with 4 columns, slot 6 is column 2 of row 1.
    const auto localOf = [&](int s) { return QPointF((s % c) * root.columnPitch(), (s / c) * root.rowPitch()); };
    // Without columns there are no targets, which also avoids dividing by zero; cells from an
    // earlier layout then count as gone.
    if (c >= 1) {
        if (layers.count(-1)) {
            for (int k = 0; k < n; ++k) targets.emplace(ids[static_cast<size_t>(k)], Target{k, -1, localOf(k), false});
        } else {
            const bool track = showsTrack();
            for (int p : layers) {
                // With 4 columns, 2 rows and 11 slots, page 1 takes slots 8 to 10, since 16 is cut
                // to 11. Subtracting `first` makes them local slots 0 to 2.
                const int first = p * c * r, last = std::min(n, first + c * r);
                for (int k = std::max(first, 0); k < last; ++k)
                    targets.emplace(ids[static_cast<size_t>(k)], Target{k, p, localOf(k - first), track});
            }
        }
    }

    const bool animated = motion.animation && motion.animation->duration > 0;
    const auto animationFor = [&](uint32_t wid, int layer, QPointF from, QPointF to,
                                  const QString& what) -> std::optional<SwitcherGridAnimation> {
        if (!animated) return std::nullopt;
        double duration = motion.animation->duration, delay = 0;
        // In the reflow grid only the windows named in the motion glide; the others jump to their
        // new place.
        if (motion.reflow && layer < 0) {
            if (!motion.animatedInPinnedLayer.count(wid)) return std::nullopt;
            const auto rank = motion.ranks.ranks.find(wid);
            if (rank != motion.ranks.ranks.end() && motion.step > 0 && motion.ranks.count > 0) {
                // The stagger is taken out of each card's own time, so the whole change still fits
                // the duration. With 0.3 s, a step of 0.02 and 4 ranks, each card moves for 0.24
                // s; rank 3 starts at 0.06 and ends at 0.3.
                duration -= motion.step * (motion.ranks.count - 1);
                delay = motion.step * rank->second;
            }
        }
        return SwitcherGridAnimation{what, from, to, now, duration, delay, motion.animation->curve};
    };
    const auto fadeFor = [&](uint32_t wid, double from, double to) -> std::optional<SwitcherGridAnimation> {
        if (!animated) return std::nullopt;
        // An opacity travels in the x of a point, so fades use the same animation type as moves.
        // They take the full duration, without stagger.
        return SwitcherGridAnimation{QStringLiteral("card %1 opacity").arg(wid), QPointF(from, 0), QPointF(to, 0), now,
                                     motion.animation->duration, 0, motion.animation->curve};
    };

    // Cells that left: fade out with an animated change inside a layer still shown, else go at once.
    for (auto it = cells.begin(); it != cells.end();) {
        Cell& cell = it->second;
        if (targets.count(it->first)) {
            ++it;
            continue;
        }
        if (!cell.leaving && cell.index && animated && layers.count(cell.layer)) {
            cell.leaving = true;
            cell.fade = fadeFor(it->first, cellOpacity(cell, now), 0);
            ++it;
            continue;
        }
        // A leaving cell stays only while its fade runs. frameTick sees the end and lays out
        // again, and that pass erases the cell here.
        if (cell.leaving && cell.fade && !cell.fade->isFinished(now) && layers.count(cell.layer)) {
            ++it;
            continue;
        }
        if (cell.view) ++drawnChanges;
        it = cells.erase(it);
    }

    for (const auto& [wid, target] : targets) {
        const auto found = indexByID.find(wid);
        // A window that is in the layout but no longer in the window list gets no index; its slot
        // is held open without a card.
        const std::optional<int> index = found == indexByID.end() ? std::nullopt : std::optional<int>(found->second);
        auto it = cells.find(wid);
        if (it == cells.end()) {
            Cell cell;
            cell.slot = target.slot;
            cell.index = index;
            cell.layer = target.layer;
            cell.local = target.local;
            cell.shadowReduced = target.reduced;
            // A card entering a layer that stays on screen fades in with an animated change; a
            // placeholder and a page arriving on the track show at once.
            if (index && !target.reduced && layers.count(target.layer)) cell.fade = fadeFor(wid, 0, 1);
            cells.emplace(wid, std::move(cell));
            continue;
        }
        Cell& cell = it->second;
        // The window came back before its cell was erased. The fade turns round from the opacity
        // reached, say 0.4 to 1; without animation the fade is emptied and the card is opaque at
        // once.
        if (cell.leaving) {
            cell.leaving = false;
            cell.fade = fadeFor(wid, cellOpacity(cell, now), 1);
        }
        cell.slot = target.slot;
        cell.index = index;
        cell.shadowReduced = target.reduced;
        // Local places in two layers have different origins, so gliding between them would start
        // from a wrong point. The cell jumps, as does one without a card.
        if (cell.layer != target.layer || !index) {
            cell.layer = target.layer;
            cell.local = target.local;
            cell.move.reset();
            continue;
        }
        // The target has not changed, so a running move is left alone. Layouts that come in the
        // middle of a move neither restart it nor cut it short.
        if (cell.local == target.local) continue;
        // An interrupted move goes on from where the card is now, not from the place it was
        // heading for.
        const QPointF from = cell.move ? cell.move->valueAt(now) : cell.local;
        cell.local = target.local;
        cell.move = animationFor(wid, target.layer, from, target.local, QStringLiteral("card %1 offset").arg(wid));
    }

    // The selection overlay rides with its card.
    const bool selectionMoved = lastOverlayIndex != root.selectedIndex;
    // The old index was compared just above; it tells a newly selected card from the same card
    // moved by the layout, and the two animate differently.
    lastOverlayIndex = root.selectedIndex;
    std::optional<Overlay> next;
    const int selected = root.selectedIndex;
    if (c >= 1 && selected >= 0 && selected < static_cast<int>(root.windows.size())) {
        const uint32_t wid = root.windows[static_cast<size_t>(selected)].windowID;
        const auto slot = std::find(ids.begin(), ids.end(), wid);
        // No overlay is built for a window whose selection is hidden or that has no slot.
        if (!root.hiddenSelectionWindowIDs.count(wid) && slot != ids.end()) {
            const int k = static_cast<int>(slot - ids.begin());
            if (layers.count(-1)) {
                next = Overlay{-1, localOf(k), std::nullopt};
            } else if (const std::optional<int> page = selectionPage(); page && layers.count(*page)) {
                // The overlay's place counts from the first slot of its page; a slot before that
                // page gives a negative number and no overlay.
                const int s = k - *page * c * r;
                if (s >= 0) next = Overlay{*page, localOf(s), std::nullopt};
            }
            if (next && overlay && overlay->layer == next->layer && overlay->local != next->local) {
                const QPointF from = overlay->move ? overlay->move->valueAt(now) : overlay->local;
                if (selectionMoved) {
                    // Another card was selected in the same layer: the highlight slides over in
                    // 0.1 s. While a page turns, or when the layout or the caller rules it out, it
                    // jumps.
                    if (!root.selectionFollowsLayout && !root.suppressSelectionSlide && !state.isPinnedPageTurning &&
                        !state.incomingPage)
                        next->move = SwitcherGridAnimation{QStringLiteral("selection"), from, next->local, now, 0.1, 0,
                                                           SwitcherPanelTiming::kEaseOut};
                } else {
                    // The same card moved, so the overlay takes the card's own timing, including
                    // its stagger, and stays on top of it.
                    next->move = animationFor(wid, next->layer, from, next->local, QStringLiteral("selection"));
                }
            } else if (next && overlay && overlay->layer == next->layer && overlay->move && !selectionMoved) {
                // `next` is built anew in each pass; without this copy a layout in the middle of a
                // slide would make the highlight jump to its end.
                next->move = overlay->move;
            }
        }
    }
    overlay = next;

    // Every card cell reports its frame at rest.
    std::map<int, QRectF> frames;
    const QSizeF card(root.cardWidth(), root.cardHeight());
    for (const auto& [wid, cell] : cells) {
        if (cell.leaving || !cell.index) continue;
        // Uses the resting origin and the final local place, so listeners get the destination and
        // are not called for each step of an animation.
        frames[*cell.index] = QRectF(layerOrigin(cell.layer, now, true) + cell.local, card);
    }
    if (frames != state.globalCardFrames) {
        state.globalCardFrames = frames;
        reportFrames();
    }
    placeWidgets();
    // Last, because only now are the new animations in place for it to find.
    ensureFrameLink();
}

// Sends all frames first, then the selected card's alone. The second part is left out when that
// card has no frame or an empty one; the negated comparisons also reject NaN.
void WindowSwitcherHostingView::reportFrames()
{
    traceGrid([&] {
        return SwitcherGridEvent{QStringLiteral("cardFrames"),
                                 {{QStringLiteral("count"), static_cast<int>(state.globalCardFrames.size())}}};
    });
    if (root.onCardFrames) root.onCardFrames(state.globalCardFrames);
    const auto it = state.globalCardFrames.find(root.selectedIndex);
    if (it == state.globalCardFrames.end() || !(it->second.width() > 0) || !(it->second.height() > 0)) return;
    traceGrid([&] {
        return SwitcherGridEvent{QStringLiteral("selectedFrame"),
                                 {{QStringLiteral("index"), root.selectedIndex}, {QStringLiteral("frame"), gridRectValue(it->second)}}};
    });
    if (root.onSelectedThumbFrame) root.onSelectedThumbFrame(it->second);
}

// Draws the state as it is at this moment and chooses no new targets, so it can run on each frame.
// Each visible change raises drawnChanges.
void WindowSwitcherHostingView::placeWidgets()
{
    const double now = dispatch::uptime();
    // The cards are children of gridArea and Qt clips children to their parent, so narrowing it to
    // the page area cuts off cards sliding out.
    const QRectF area = clipsPageArea() ? pageAreaFrame() : QRectF(rect());
    const QRect areaRect = area.toAlignedRect();
    if (gridArea->geometry() != areaRect) {
        gridArea->setGeometry(areaRect);
        ++drawnChanges;
    }
    if (!gridArea->isVisible() && isVisible()) gridArea->show();
    const QRectF visible = area.intersected(QRectF(rect()));
    const QSizeF card(root.cardWidth(), root.cardHeight());
    const screens::Appearance scheme = screens::effectiveAppearance();
    for (auto& [wid, cell] : cells) {
        // A slot whose card has gone keeps its place empty.
        if (!cell.index) {
            if (cell.view) ++drawnChanges;
            cell.view.reset();
            continue;
        }
        const QPointF offset = cellOffset(cell, now);
        const double opacity = cellOpacity(cell, now);
        // A card that is transparent or outside the area gets no widget until it is first seen;
        // one it already has is hidden and kept.
        const bool seen = opacity > 0 && QRectF(offset, card).intersects(visible);
        if (!seen) {
            if (cell.view && !cell.view->isHidden()) {
                cell.view->hide();
                ++drawnChanges;
            }
            continue;
        }
        // A leaving cell's index may no longer match the window list, so its widget keeps the last
        // content while it goes.
        if (!cell.leaving) {
            SwitcherCardContent content = root.cardContent(*cell.index, scheme);
            content.cardShadowReduced = cell.shadowReduced;
            if (!cell.view) {
                cell.view = std::make_unique<SwitcherCardView>(std::move(content), gridArea);
                cell.view->setAttribute(Qt::WA_TransparentForMouseEvents);
                ++drawnChanges;
            } else if (!(cell.view->content() == content)) {
                cell.view->setContent(std::move(content));
            }
        }
        // A leaving cell that was never on screen has no widget to place.
        if (!cell.view) continue;
        // Widget positions count from gridArea's corner: a card at x 260 in an area starting at 20
        // goes to 240.
        const QPoint at = (offset - area.topLeft()).toPoint();
        if (cell.view->pos() != at) {
            cell.view->move(at);
            ++drawnChanges;
        }
        if (setOpacity(*cell.view, opacity)) ++drawnChanges;
        // Hidden, not invisible: inside a panel that is not on screen no view is visible.
        if (cell.view->isHidden()) {
            cell.view->show();
            ++drawnChanges;
        }
    }
    if (!overlay) {
        if (overlayView && !overlayView->isHidden()) {
            overlayView->hide();
            ++drawnChanges;
        }
        return;
    }
    // The class is local to this file, so the member is cast back to it here. It is created on
    // first need, with gridArea as its Qt parent, and later only hidden and shown.
    auto* view = static_cast<SelectionOverlayView*>(overlayView);
    if (!view) overlayView = view = new SelectionOverlayView(gridArea);
    if (view->setFrame(root.selectionFrame(card, scheme))) ++drawnChanges;
    // One margin further up and left, so that the frame itself, not the edge of its glow, lies on
    // the card.
    const QPointF at = layerOrigin(overlay->layer, now) + (overlay->move ? overlay->move->valueAt(now) : overlay->local) -
                       area.topLeft() - QPointF(SelectionOverlayView::kMargin, SelectionOverlayView::kMargin);
    if (view->pos() != at.toPoint()) {
        view->move(at.toPoint());
        ++drawnChanges;
    }
    if (setOpacity(*view, layerOpacity(overlay->layer, now))) ++drawnChanges;
    if (view->isHidden()) {
        view->show();
        ++drawnChanges;
    }
    // Qt puts new children in front, so a card widget created above may cover the highlight; it is
    // raised only when it is not already last.
    if (gridArea->children().constLast() != view) {
        view->raise();
        ++drawnChanges;
    }
}

bool WindowSwitcherHostingView::anyAnimationRunning(double now) const
{
    const auto running = [now](const std::optional<SwitcherGridAnimation>& a) { return a && !a->isFinished(now); };
    if (running(trackAnimation) || (pageFade && !pageFade->progress.isFinished(now))) return true;
    if (overlay && running(overlay->move)) return true;
    // A leaving cell counts even when its fade is over, so the ticks go on until a layout has
    // erased it.
    for (const auto& [wid, cell] : cells)
        if (running(cell.move) || running(cell.fade) || cell.leaving) return true;
    return false;
}

void WindowSwitcherHostingView::ensureFrameLink()
{
    if (!anyAnimationRunning(dispatch::uptime())) return;
    // A valid link is kept, so repeated layouts do not add a second one; an invalidated one is
    // replaced.
    if (frameLink && frameLink->isValid()) return;
    frameLink = std::make_unique<dispatch::DisplayLink>(60, [this](dispatch::Seconds) { frameTick(); });
}

void WindowSwitcherHostingView::frameTick()
{
    const double now = dispatch::uptime();
    // The end of a fade changes which cells exist and needs a full layout. The end of a plain move
    // needs only placing.
    bool ended = pageFade && pageFade->progress.isFinished(now);
    for (const auto& [wid, cell] : cells)
        if (cell.leaving && (!cell.fade || cell.fade->isFinished(now))) ended = true;
    if (ended) {
        // Cleared before the layout, so that layerOpacity treats the remaining page as fully
        // opaque.
        if (pageFade && pageFade->progress.isFinished(now)) pageFade.reset();
        relayout(Motion{});
    } else {
        placeWidgets();
    }
    if (!anyAnimationRunning(now) && frameLink) frameLink->invalidate();
}

std::vector<WindowSwitcherHostingView::ShownCell> WindowSwitcherHostingView::shownCells() const
{
    const double now = dispatch::uptime();
    std::vector<ShownCell> out;
    const QSizeF card(root.cardWidth(), root.cardHeight());
    for (const auto& [wid, cell] : cells) {
        ShownCell shown;
        shown.slot = cell.slot;
        shown.wid = wid;
        shown.index = cell.leaving ? std::nullopt : cell.index;
        shown.layer = cell.layer;
        const auto reported = cell.index ? state.globalCardFrames.find(*cell.index) : state.globalCardFrames.end();
        shown.offset = cellOffset(cell, now);
        // `frame` is the reported place at rest, while `offset` is where the card is now; a
        // leaving or unreported cell uses the live place for both.
        shown.frame = reported != state.globalCardFrames.end() && !cell.leaving ? reported->second : QRectF(shown.offset, card);
        shown.opacity = cell.index ? cellOpacity(cell, now) : 0;
        shown.cardShadowReduced = cell.shadowReduced;
        out.push_back(shown);
    }
    // Cells are stored by window, so they are put in reading order here: by layer, then by slot.
    std::stable_sort(out.begin(), out.end(), [](const ShownCell& a, const ShownCell& b) {
        return a.layer != b.layer ? a.layer < b.layer : a.slot < b.slot;
    });
    return out;
}

std::optional<WindowSwitcherHostingView::SelectionOverlay> WindowSwitcherHostingView::selectionOverlay() const
{
    if (!overlay) return std::nullopt;
    const double now = dispatch::uptime();
    SelectionOverlay out;
    const QSizeF card(root.cardWidth(), root.cardHeight());
    out.frame = QRectF(layerOrigin(overlay->layer, now) + (overlay->move ? overlay->move->valueAt(now) : overlay->local), card);
    out.look = root.selectionFrame(card, screens::effectiveAppearance());
    // Tells how a selection change would animate now, by the same conditions as in relayout, not
    // whether a slide is running.
    if (!root.selectionFollowsLayout && !root.suppressSelectionSlide && !state.isPinnedPageTurning && !state.incomingPage)
        out.animation = ViewAnimation{SwitcherPanelTiming::kEaseOut, 0.1};
    return out;
}

std::vector<SwitcherGridAnimation> WindowSwitcherHostingView::runningAnimations() const
{
    const double now = dispatch::uptime();
    std::vector<SwitcherGridAnimation> out;
    const auto add = [&](const std::optional<SwitcherGridAnimation>& a) {
        if (a && !a->isFinished(now)) out.push_back(*a);
    };
    add(trackAnimation);
    if (pageFade) add(pageFade->progress);
    for (const auto& [wid, cell] : cells) {
        add(cell.move);
        add(cell.fade);
    }
    if (overlay) add(overlay->move);
    return out;
}

} // namespace velmor
