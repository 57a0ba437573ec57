#pragma once
#include "main-window/LauncherTileContainer.h"
#include "platform/dispatch/Dispatch.h"
#include "ui-kit/PixelPicture.h"

#include <QRectF>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace velmor {

class AppRouter;
class DockAppStore;

// The strip of launcher tiles in the middle of the main window: one tile per launcher app, a thin
// divider, the add tile and the settings tile, on a frosted, themed pill of radius 26. The tiles
// shrink as the list grows (tileScale), the dock fits its width to the row up to maxWidth and
// scrolls beyond; it stays invisible until it has measured itself once (on the main turn after its
// first layout). The title of the hovered tile shows in a small dark label 23 pt below the tile's
// bottom centre. Every change of the list moves the row with a spring (0.4 s, damping 0.8); new
// tiles grow from 0.3 and fade in, removed ones shrink and fade out.
//
// The widget covers its parent (the main view) and draws the dock at frame(), its shadow around it;
// the main view places it and hands it the pointer. Main thread.
class LauncherDock : public QWidget {
    Q_OBJECT
public:
    static constexpr double kSpacing = 6;
    static constexpr double kHorizontalPadding = 14;
    static constexpr double kVerticalPadding = 8;
    static constexpr double kDividerHeight = 53.2;
    static constexpr double kDividerPadding = 4;
    static constexpr double kPillFrameHeight = 110;
    static constexpr double kFrameHeight = 118;
    static constexpr double kCornerRadius = 26;
    static constexpr double kMinimumScale = 0.62;
    static constexpr double kLabelHeight = 22;
    static constexpr double kLabelDrop = 23;
    static constexpr double kEmptyTextHeight = 76;

    LauncherDock(AppRouter& router, DockAppStore& store, std::function<void()> batchAdd, QWidget* parent = nullptr);
    ~LauncherDock() override;

    // The scale of every tile for a dock at most `maxWidth` wide holding `appCount` apps.
    static double tileScale(double maxWidth, int appCount);

    // Where each part of the row lies, in the row's own coordinates (origin at the pill's top left),
    // left to right.
    struct RowLayout {
        double scale = 1;
        std::vector<QRectF> tiles; // the apps' tiles, then the add tile and the settings tile
        std::optional<QRectF> emptyText;
        QRectF divider;            // the 1-pt bar
        double width = 0;          // the padded row (the pill)
        double pillHeight = 0;
        bool operator==(const RowLayout&) const = default;
    };
    static RowLayout rowLayout(int appCount, double maxWidth, double emptyTextWidth);

    double maxWidth() const { return widest; }
    void setMaxWidth(double width);
    // The measured width of the row; 0 until measured.
    double contentWidth() const { return measuredWidth; }
    double currentTileScale() const { return layoutNow.scale; }
    double scrollOffset() const { return scroll; }
    void scrollBy(double dx);
    // Scrolls the least that shows the whole tile inside the dock.
    void scrollTileIntoView(size_t index);

    // The dock's frame in the parent (width min(contentWidth, maxWidth), 118 high) with its top
    // centre at `topCentre`; set by the parent.
    void place(QPointF topCentre);
    QRectF frame() const;

    const std::vector<std::unique_ptr<LauncherTileContainer>>& tiles() const { return tileList; }
    // The tile's frame in the parent's coordinates as shown now (mid-animation included).
    QRectF tileFrame(size_t index) const;
    // The index of the tile under a point of the parent, when any.
    std::optional<size_t> tileAt(QPointF point) const;

    // The pointer at a point of the parent (none: off the dock); hovers the tile under it.
    void pointerMoved(std::optional<QPointF> point);
    // A click at a point of the parent: runs the tile's action. True when a tile took it.
    bool click(QPointF point);

    struct HoveredLabel {
        QString title;
        QRectF frame; // in the parent
    };
    std::optional<HoveredLabel> hoveredLabel() const;
    // What the dock draws at least half covered, in the parent: the pill and the hovered tile's title.
    QRegion outline() const;

    // True while a list change or a hover is still animating.
    bool isAnimating() const;

    // What the dock has asked to have drawn again since it last painted, in its own coordinates
    // (its parent's): a hover marks only the tiles and labels it changes, a list change or a scroll
    // everything.
    const QRegion& pendingRepaint() const { return dirty; }

signals:
    void geometryChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void relayout();
    void startTicking();
    QString emptyText() const;
    bool rightToLeft() const { return layoutDirection() == Qt::RightToLeft; }
    QRectF rowToParent(const QRectF& rowRect) const;
    QRectF parentToRow(const QRectF& parentRect) const;
    double animationProgress() const;
    // Marks everything, or only `region`, to be drawn again.
    void invalidate();
    void invalidate(const QRegion& region);
    // Where tile `index` and the hover label may draw now, with room for smoothing.
    QRect tileReach(size_t index) const;
    QRect labelReach() const;
    // What a hover's frame changes: the tiles whose hover was animating at `since` or is now, and
    // the label.
    QRegion hoverRegion(double since) const;

    AppRouter& router;
    DockAppStore& store;
    std::function<void()> onBatchAdd;
    double widest = 0;
    double measuredWidth = 0;
    double scroll = 0;
    QPointF top;
    RowLayout layoutNow;
    std::vector<std::unique_ptr<LauncherTileContainer>> tileList;
    // Row frames before the latest change, by tile identity; the spring runs from them.
    std::map<QString, QRectF> previousFrames;
    struct Leaving {
        std::unique_ptr<LauncherTileContainer> tile;
        QRectF frame;
    };
    std::vector<Leaving> leavingTiles;
    double changedAt = -1e9;
    std::unique_ptr<dispatch::Timer> ticker;
    double lastTickAt = 0;
    QRegion dirty;
    bool measurePending = false;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    PixelPicture pillPicture;   // the pill's shadow and glass as last drawn
    PixelPicture borderPicture; // its border
};

} // namespace velmor
