#pragma once
#include "platform/defaults/Defaults.h"
#include "switcher-views/SwitcherCardView.h"
#include "switcher-views/SwitcherGridAnimation.h"
#include "switcher-views/WindowSwitcherView.h"
#include "switcher-views/WindowSwitcherViewState.h"
#include "ui-kit/ViewTransaction.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace velmor {

class PanelThemeGradient;

// The switcher panel's hosting view: the one persistent widget of a panel's grid. Each new view
// value (setRootView) is compared with the last one and the grid's handlers run in a fixed order:
// the reflow start or end, the slot count, the pinning, the selection, the pinned page-turn request,
// the landing prune and the end of the forced row; then the cells are laid out, moved or faded as
// the change asks, and the card frames are reported when they changed.
//
// The panel shows the glass and the theme gradient inside a rounded rectangle, and on them the grid:
// whole pages of cards (a two-page track while a page slides, a cross-fade with "fade"), or, while
// the session pins it for a close batch, every slot in one layer scrolled to a top row, in which the
// cards behind closed ones move forward in a cascade. Cells are card views kept by window number and
// made only for what can be seen; every animation runs on the dispatch clock. Main thread.
class WindowSwitcherHostingView : public QWidget {
public:
    explicit WindowSwitcherHostingView(WindowSwitcherView root, QWidget* parent = nullptr);
    ~WindowSwitcherHostingView() override;

    const WindowSwitcherView& rootView() const { return root; }
    // Replaces the hosted value and runs the handlers; inside a view transaction the change takes
    // the transaction's animation.
    void setRootView(WindowSwitcherView view);
    // Lays the cells out for the view's current size and reports what changed. The first layout
    // with a size is the view's appearance.
    void layoutNow();

    // A click at a point of the view (origin top left): the card drawn there reports its index.
    // False when no card is there.
    bool tap(QPointF point);
    // The index of the card drawn at a point of the view, if any.
    std::optional<int> cardIndexAt(QPointF point) const;

    WindowSwitcherViewState state;
    // The animation of the last change (none: it showed at once).
    std::optional<ViewAnimation> rootViewAnimation;

    // --- Derived from the value, the state and the size of the last layout ---
    std::vector<uint32_t> layoutWindowIDs() const { return root.layoutWindowIDs(state.pendingShrinkFromIDs); }
    int slotCount() const;
    double gridWidth() const { return std::max(0.0, width() - 2 * root.sideInset()); }
    int columns() const { return root.columns(gridWidth(), slotCount()); }
    int rows() const { return root.visibleRowCount(height()); }
    int pageCount() const { return WindowSwitcherView::pageCount(columns(), rows(), slotCount()); }
    std::optional<int> selectionPage() const { return root.selectionPage(columns(), rows(), slotCount()); }
    // Pinned outside a pinned page turn: every slot in one layer at the pinned top row.
    bool showsReflowGrid() const { return root.pinSelectionScroll && !state.isPinnedPageTurning; }
    int pinnedTopRow() const;
    // The page shown, or the current page of a turn.
    int currentPage() const;
    bool showsTrack() const;
    // The page area (the grid's box, view coordinates) and whether it clips.
    QRectF pageAreaFrame() const;
    bool clipsPageArea() const;
    // The track's offset drawn now.
    QPointF trackOffset() const;

    // A slot as drawn now.
    struct ShownCell {
        int slot = 0;
        uint32_t wid = 0;
        std::optional<int> index; // none: a placeholder
        int layer = 0;            // the page, or -1 for the pinned layer of all slots
        QRectF frame;             // at rest, as reported
        QPointF offset;           // top-left corner drawn now
        double opacity = 1;
        bool cardShadowReduced = false;
    };
    std::vector<ShownCell> shownCells() const;
    struct SelectionOverlay {
        QRectF frame; // drawn now
        SwitcherSelectionFrame look;
        std::optional<ViewAnimation> animation; // its own glide
    };
    std::optional<SelectionOverlay> selectionOverlay() const;
    std::vector<SwitcherGridAnimation> runningAnimations() const;

    // The card view showing a window; null when none is made.
    SwitcherCardView* cardView(uint32_t windowID) const;

    // Marks what the view draws: at the same moment and size, an unchanged mark draws the same picture.
    struct DrawnMark {
        uint64_t changes = 0;      // the background's inputs, the placed views and the overlay
        uint64_t cardRepaints = 0; // what the card views asked to repaint on their own
        bool operator==(const DrawnMark&) const = default;
    };
    DrawnMark drawnMark() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // How a relayout moves what changed.
    struct Motion {
        std::optional<ViewAnimation> animation;
        bool reflow = false; // a reflow step: the cascade and the visible-row gate apply to the pinned layer
        CardReflowDiff ranks;
        double step = 0;
        std::set<uint32_t> animatedInPinnedLayer; // with `reflow`: the cards in the visible rows
    };
    struct Cell {
        int slot = 0;
        std::optional<int> index;
        int layer = 0;
        QPointF local; // in its layer, at rest
        std::optional<SwitcherGridAnimation> move;
        std::optional<SwitcherGridAnimation> fade;
        bool leaving = false;
        bool shadowReduced = false;
        std::unique_ptr<SwitcherCardView> view;
    };
    struct Overlay {
        int layer = 0;
        QPointF local;
        std::optional<SwitcherGridAnimation> move;
    };
    struct PageFade {
        int from = 0;
        int to = 0;
        SwitcherGridAnimation progress;
    };

    // --- Handlers (WindowSwitcherHostingView+Pages.cpp) ---
    void appear();
    void reportSelectedFrameAtAppearance(bool lastLook);
    void pagedAppearance();
    void selectionChange();
    void slotCountChange();
    void noteSlotCount();
    void pinningChange(bool wasPinned);
    void showPage(int index, int columns, int rows, bool forward, std::function<void()> completion);
    void commitSlide(int target);
    void landSlide(int target);
    void dropTrack(const char* reason);
    void dropTrackWork();

    // --- Reflow and pinned turns (WindowSwitcherHostingView+Reflow.cpp) ---
    void reflowChange();
    void startReflow(const std::vector<uint32_t>& startOrder);
    void animateReflow(int generation, const std::vector<uint32_t>& ids, double duration);
    void reflowAtAppearance();
    void pruneAtAppearance();
    void pageTurnRequest();
    void landingPrune();
    void endOfForcedRow();
    void applyPinnedTopRow(std::optional<int> target, int requestID, bool silent);

    // --- Cells (WindowSwitcherHostingView+Cells.cpp) ---
    void relayout(const Motion& motion);
    void reportFrames();
    // Where a layer's top-left corner is drawn now, or where it rests once the running slide ends.
    QPointF layerOrigin(int layer, double now, bool resting = false) const;
    QPointF trackTravel() const;
    QPointF restingTrackOffset() const;
    QPointF pageTrackPosition(int page) const;
    double layerOpacity(int layer, double now) const;
    QPointF cellOffset(const Cell& cell, double now) const;
    double cellOpacity(const Cell& cell, double now) const;
    std::set<int> shownLayers() const;
    void placeWidgets();
    void ensureFrameLink();
    void frameTick();
    bool anyAnimationRunning(double now) const;

    // What the background was painted in beyond the value's glass settings.
    struct Look {
        screens::Appearance appearance = screens::Appearance::light;
        bool systemGlass = false;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        bool operator==(const Look&) const = default;
    };
    Look lookNow() const;

    WindowSwitcherView root;
    std::optional<Look> paintedLook; // none: not painted yet
    bool viewAppeared = false;
    uint64_t drawnChanges = 0;
    bool pagedLayoutShown = false;
    int lastSlotCount = 0;
    std::optional<SwitcherGridAnimation> trackAnimation;
    std::optional<PageFade> pageFade;
    std::map<uint32_t, Cell> cells;
    std::optional<Overlay> overlay;
    std::optional<int> lastOverlayIndex;
    QWidget* gridArea = nullptr;
    QWidget* overlayView = nullptr;
    std::unique_ptr<PanelThemeGradient> gradient;
    defaults::Observation themeObservation;
    std::unique_ptr<dispatch::DisplayLink> frameLink;
};

} // namespace velmor
