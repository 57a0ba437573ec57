#include "switcher-views/WindowSwitcherHostingView.h"

#include "platform/screens/Screens.h"
#include "platform/system/System.h"
#include "switcher-views/SwitcherGlassBackground.h"
#include "switcher-views/SwitcherGridEvent.h"
#include "ui-kit/ContinuousCorners.h"
#include "ui-kit/PanelThemeGradient.h"

#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

// How far a continuous corner leaves the straight edges, in radii, with room for antialiasing.
constexpr double kContinuousCornerReach = 1.6;

} // namespace

WindowSwitcherHostingView::WindowSwitcherHostingView(WindowSwitcherView rootValue, QWidget* parent)
    : QWidget(parent), root(std::move(rootValue)), gradient(std::make_unique<PanelThemeGradient>())
{
    setAttribute(Qt::WA_TranslucentBackground);
    gridArea = new QWidget(this);
    gridArea->setAttribute(Qt::WA_TranslucentBackground);
    gridArea->setAttribute(Qt::WA_TransparentForMouseEvents);
    lastSlotCount = slotCount();
    // The gradient is drawn by this view inside the panel's rounded shape; the helper follows the
    // stored theme and the appearance.
    gradient->setAttribute(Qt::WA_DontShowOnScreen);
    themeObservation = defaults::Observation(defaults::observe(kPanelBackgroundKey, [this] {
        ++drawnChanges;
        update();
    }));
}

WindowSwitcherHostingView::~WindowSwitcherHostingView()
{
    dropTrackWork();
    frameLink.reset();
}

int WindowSwitcherHostingView::slotCount() const
{
    if (state.pendingShrinkFromIDs) return static_cast<int>(state.pendingShrinkFromIDs->size());
    if (root.shrinkStartWindowIDs) return static_cast<int>(root.shrinkStartWindowIDs->size());
    return static_cast<int>(root.windows.size());
}

void WindowSwitcherHostingView::setRootView(WindowSwitcherView view)
{
    const uint64_t changesBefore = drawnChanges;
    const WindowSwitcherView old = std::exchange(root, std::move(view));
    if (old.glassEnabled != root.glassEnabled || old.glassHighTransparency != root.glassHighTransparency) ++drawnChanges;
    rootViewAnimation = ViewTransaction::currentAnimation();
    if (!viewAppeared) {
        layoutNow();
        return;
    }
    const bool selectionMoved = old.selectedIndex != root.selectedIndex;
    if (old.shrinkStartWindowIDs != root.shrinkStartWindowIDs) reflowChange();
    noteSlotCount();
    if (old.pinSelectionScroll != root.pinSelectionScroll) pinningChange(old.pinSelectionScroll);
    if (selectionMoved) selectionChange();
    if (old.closePageTurnRequestID != root.closePageTurnRequestID) pageTurnRequest();
    if (old.landingPruneTopRow != root.landingPruneTopRow) landingPrune();
    if (old.forcedTopRow && !root.forcedTopRow) endOfForcedRow();
    relayout(Motion{rootViewAnimation});
    // A value that changes nothing drawn paints nothing: the cards repaint themselves when their own
    // content changes, and the background only when its inputs do.
    if (drawnChanges != changesBefore || !paintedLook || *paintedLook != lookNow()) update();
}

WindowSwitcherHostingView::Look WindowSwitcherHostingView::lookNow() const
{
    return Look{screens::effectiveAppearance(), system::supports(system::Capability::systemGlass), layoutDirection()};
}

void WindowSwitcherHostingView::layoutNow()
{
    if (!viewAppeared && !size().isEmpty()) appear();
    relayout(Motion{ViewTransaction::currentAnimation()});
}

void WindowSwitcherHostingView::resizeEvent(QResizeEvent*)
{
    if (viewAppeared) relayout(Motion{});
}

std::optional<int> WindowSwitcherHostingView::cardIndexAt(QPointF point) const
{
    if (clipsPageArea() && !pageAreaFrame().contains(point)) return std::nullopt;
    for (const ShownCell& cell : shownCells())
        if (cell.index && QRectF(cell.offset, cell.frame.size()).contains(point)) return cell.index;
    return std::nullopt;
}

bool WindowSwitcherHostingView::tap(QPointF point)
{
    const std::optional<int> index = cardIndexAt(point);
    if (!index) return false;
    traceGrid([&] { return SwitcherGridEvent{QStringLiteral("tap"), {{QStringLiteral("index"), *index}}}; });
    if (root.onWindowTap) root.onWindowTap(*index);
    return true;
}

int WindowSwitcherHostingView::pinnedTopRow() const
{
    const int r = std::max(rows(), 1);
    const int row = state.pinnedAnimatedRow.value_or(root.forcedTopRow.value_or(state.scrollTopRow));
    return std::clamp(row, 0, (pageCount() - 1) * r);
}

int WindowSwitcherHostingView::currentPage() const
{
    const int page = root.pinSelectionScroll ? std::max(state.displayPage, 0)
                                             : (state.hasAppeared ? state.displayPage : root.initialPage);
    return std::clamp(page, 0, pageCount() - 1);
}

bool WindowSwitcherHostingView::showsTrack() const
{
    return !showsReflowGrid() && root.pageAnimation != u"fade" && state.incomingPage && pageCount() >= 2;
}

QRectF WindowSwitcherHostingView::pageAreaFrame() const
{
    return QRectF(root.sideInset(), 0, gridWidth(), root.pageHeight(rows()) + root.panelTopInset + root.panelBottomInset);
}

bool WindowSwitcherHostingView::clipsPageArea() const { return root.pinSelectionScroll || pageCount() >= 2; }

WindowSwitcherHostingView::DrawnMark WindowSwitcherHostingView::drawnMark() const
{
    DrawnMark mark{drawnChanges, 0};
    for (const auto& [wid, cell] : cells)
        if (cell.view) mark.cardRepaints += uint64_t(cell.view->cardRepaints + cell.view->titleRepaints);
    return mark;
}

SwitcherCardView* WindowSwitcherHostingView::cardView(uint32_t windowID) const
{
    const auto it = cells.find(windowID);
    return it == cells.end() ? nullptr : it->second.view.get();
}

void WindowSwitcherHostingView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintedLook = lookNow();
    const QSizeF panelSize(size());
    SwitcherGlassBackground::grid(root.glassEnabled, root.glassHighTransparency)
        .paint(painter, panelSize, paintedLook->systemGlass, paintedLook->appearance == screens::Appearance::dark);
    // The theme gradient inside the panel's rounded shape. The shape differs from the rectangle only
    // in the four corner squares: only they are drawn through the rounded clip, which sends every
    // pixel through the rasteriser's masked path; the rest of the panel is filled in three plain
    // rectangles. The squares take the clip together: the rasteriser goes over the whole shape for
    // each clip it is given, and the squares never overlap.
    if (gradient->size() != size()) gradient->resize(size());
    gradient->setLayoutDirection(layoutDirection());
    const int w = width(), h = height();
    const int reach = std::min({int(std::ceil(kContinuousCornerReach * WindowSwitcherView::kCornerRadius)), w / 2, h / 2});
    for (const QRect& plain : {QRect(0, reach, w, h - 2 * reach), QRect(reach, 0, w - 2 * reach, reach),
                               QRect(reach, h - reach, w - 2 * reach, reach)}) {
        if (plain.isEmpty()) continue;
        painter.setClipRect(plain);
        gradient->paintGradient(painter);
    }
    if (reach <= 0) return;
    QRegion corners;
    for (const QPoint corner : {QPoint(0, 0), QPoint(w - reach, 0), QPoint(0, h - reach), QPoint(w - reach, h - reach)})
        corners += QRect(corner, QSize(reach, reach));
    painter.setClipRegion(corners);
    painter.setClipPath(continuousRoundedRect(QRectF(QPointF(), panelSize), WindowSwitcherView::kCornerRadius), Qt::IntersectClip);
    gradient->paintGradient(painter);
}

} // namespace velmor
