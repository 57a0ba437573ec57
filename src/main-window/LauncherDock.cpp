/*
 * Lays out, animates and paints the launcher's row of tiles inside a rounded pill. A change of the
 * store goes through rebuild, which records where the tiles stand, matches old tiles to the new
 * list by identity and starts a spring; relayout then computes the target row. Layout frames are
 * in row coordinates, left to right and unscrolled, and rowToParent applies mirroring, scrolling
 * and the pill's position. tileList and layoutNow.tiles share one order: apps, add, settings. The
 * row stays invisible and unclickable until its width has been measured, one turn of the main
 * queue after layout.
 */
#include "main-window/LauncherDock.h"

#include "launcher/DockAppStore.h"
#include "main-window/ActionTile.h"
#include "main-window/AddAppTile.h"
#include "main-window/AppRouter.h"
#include "main-window/DockAppTile.h"
#include "main-window/MainViewTrace.h"
#include "main-window/MainWindowPaint.h"
#include "main-window/SpringCurve.h"
#include "platform/screens/DrawnOutline.h"
#include "platform/screens/SystemFont.h"
#include "services/Localization.h"
#include "services/LocalizationObserver.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/PanelTheme.h"
#include "ui-kit/ViewAppearance.h"
#include "ui-kit/ViewTransaction.h"

#include <QEvent>
#include <QPaintEvent>
#include <QFontMetricsF>

#include <algorithm>
#include <array>

namespace velmor {

namespace {

constexpr SpringCurve kListSpring{0.4, 0.8};
constexpr double kInsertedScale = 0.3;
// How far a tile's drawing may reach beyond its frame (the badge, the hover's growth), with room.
constexpr double kDrawnReach = 8;
constexpr double kTickInterval = 1.0 / 60;

QFont emptyTextFont() { return screens::systemFont(12, QFont::Normal); }
QFont hoverLabelFont() { return screens::systemFont(12, QFont::Medium); }

QRectF scaledAbout(const QRectF& r, double s)
{
    const QPointF c = r.center();
    return {c.x() - r.width() * s / 2, c.y() - r.height() * s / 2, r.width() * s, r.height() * s};
}

// t may exceed 1, which carries the result past b: from x = 100 to x = 200, 1.1 gives 210.
QRectF lerpRect(const QRectF& a, const QRectF& b, double t)
{
    return {a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t, a.width() + (b.width() - a.width()) * t,
            a.height() + (b.height() - a.height()) * t};
}

} // namespace

LauncherDock::LauncherDock(AppRouter& appRouter, DockAppStore& appStore, std::function<void()> batchAdd, QWidget* parent)
    : QWidget(parent), router(appRouter), store(appStore), onBatchAdd(std::move(batchAdd))
{
    // Mouse events pass through this widget; its owner reports the pointer through pointerMoved
    // and click.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&store, &DockAppStore::appsChanged, this, [this] { rebuild(); });
    connect(&store, &DockAppStore::autoListenEnabledChanged, this, [this] {
        // The cast leaves out the add and settings tiles, which have no badge. The condition is
        // the same as in rebuild and the two must stay alike, or a badge would change with the
        // next rebuild.
        for (auto& tile : tileList)
            if (auto* app = dynamic_cast<DockAppTile*>(tile.get()))
                app->setShowAutoBadge(app->app().source == DockApp::Source::auto_ && store.autoListenEnabled);
        invalidate();
    });
    connect(&LocalizationObserver::shared(), &LocalizationObserver::languageChanged, this, [this] {
        for (auto& tile : tileList) {
            if (tile->kind() == LauncherTileContainer::Kind::add) tile->setTitle(L(QStringLiteral("新增")));
            if (tile->kind() == LauncherTileContainer::Kind::action) tile->setTitle(L(QStringLiteral("设置")));
        }
        // The translated empty text may have another width, so new titles alone would not be
        // enough.
        relayout();
    });
    rebuild();
    // Has to follow rebuild, which sets changedAt to the present. A time so far back makes the
    // spring count as settled, so the tiles neither grow nor fade in.
    changedAt = -1e9; // the first row shows as it is
}

LauncherDock::~LauncherDock() { *alive = false; }

// Solves kWidth * n * scale + kSpacing * n + 37 = maxWidth for the scale. n counts the apps plus
// the add and settings tiles; the divider makes it n + 1 items and therefore n gaps. Never above
// 1, and never below kMinimumScale: a row that is still too wide at that scale is scrolled. n is
// at least 2, so the division holds for an empty launcher.
double LauncherDock::tileScale(double maxWidth, int appCount)
{
    const double n = appCount + 2;
    const double scale = (maxWidth - (kSpacing * n + 37)) / (LauncherTileContainer::kWidth * n);
    return std::max(std::min(scale, 1.0), kMinimumScale);
}

LauncherDock::RowLayout LauncherDock::rowLayout(int appCount, double maxWidth, double emptyTextWidth)
{
    RowLayout row;
    row.scale = tileScale(maxWidth, appCount);
    const QSizeF tile(LauncherTileContainer::kWidth * row.scale, LauncherTileContainer::kHeight * row.scale);
    // The tallest item sets the pill's height and the items are centred on one line. The empty
    // text counts only when there are no apps.
    const double tallest = std::max({tile.height(), kDividerHeight, appCount == 0 ? kEmptyTextHeight : 0.0});
    row.pillHeight = tallest + 2 * kVerticalPadding;
    const double middle = kVerticalPadding + tallest / 2;
    double x = kHorizontalPadding;
    // Puts an item at x and moves x past it and one gap. The gap after the last item is taken off
    // again in row.width.
    auto place = [&](double width, double height) {
        const QRectF r(x, middle - height / 2, width, height);
        x += width + kSpacing;
        return r;
    };
    for (int i = 0; i < appCount; ++i) row.tiles.push_back(place(tile.width(), tile.height()));
    // The slot is 16 wider than the text and the frame is 8 narrower at each end, so the text
    // keeps its width and gains room on both sides.
    if (appCount == 0) row.emptyText = place(emptyTextWidth + 16, kEmptyTextHeight).adjusted(8, 0, -8, 0);
    const QRectF dividerSlot = place(1 + 2 * kDividerPadding, kDividerHeight);
    row.divider = dividerSlot.adjusted(kDividerPadding, 0, -kDividerPadding, 0);
    // The add tile and then the settings tile, in the order rebuild appends them; tiles are
    // matched to frames by index.
    row.tiles.push_back(place(tile.width(), tile.height()));
    row.tiles.push_back(place(tile.width(), tile.height()));
    row.width = x - kSpacing + kHorizontalPadding;
    return row;
}

void LauncherDock::setMaxWidth(double width)
{
    if (width == widest) return;
    widest = width;
    relayout();
}

void LauncherDock::scrollBy(double dx)
{
    // The part of the row that does not fit: a row of 900 in a frame of 700 scrolls from 0 to 200,
    // so 150 moved by 80 stops at 200. A row that fits has no room and stays at 0.
    const double room = std::max(0.0, layoutNow.width - frame().width());
    scroll = std::clamp(scroll + dx, 0.0, room);
    invalidate();
}

void LauncherDock::scrollTileIntoView(size_t index)
{
    const QRectF tile = tileFrame(index);
    const QRectF visible = frame();
    // An index past the last tile gives an empty frame.
    if (tile.isEmpty()) return;
    // How far the tile has to move right (negative: left) to lie inside.
    double move = 0;
    if (tile.left() < visible.left()) move = visible.left() - tile.left();
    else if (tile.right() > visible.right()) move = visible.right() - tile.right();
    // A larger offset moves the row left, or right when it runs right to left.
    if (move != 0) scrollBy(rightToLeft() ? move : -move);
}

void LauncherDock::place(QPointF topCentre)
{
    if (top == topCentre) return;
    top = topCentre;
    invalidate();
}

QRectF LauncherDock::frame() const
{
    // The width comes from the last measurement, so after a relayout it lags behind layoutNow
    // until the queued turn has run. Before the first measurement the laid-out width stands in.
    const double width = measuredWidth > 0 ? std::min(measuredWidth, widest) : layoutNow.width;
    return {top.x() - width / 2, top.y(), width, kFrameHeight};
}

QString LauncherDock::emptyText() const { return L(QStringLiteral("还没有添加应用")); }

void LauncherDock::rebuild()
{
    // Reuses the tiles of apps that remain, so their hover state and loaded icons carry over.
    // Whatever is still in `old` at the end has left the launcher.
    const double now = dispatch::uptime();
    // Where every tile stands now: the spring of this change starts from there.
    std::map<QString, QRectF> standing;
    // Taken before the tiles or the layout change, since both conversions read the present layout.
    // A tile caught in mid-spring is recorded where it is drawn, so a second change does not make
    // it jump.
    for (size_t i = 0; i < tileList.size(); ++i) standing[tileList[i]->identity()] = parentToRow(tileFrame(i));
    previousFrames = std::move(standing);
    std::map<QString, std::unique_ptr<LauncherTileContainer>> old;
    for (auto& tile : tileList) old[tile->identity()] = std::move(tile);
    tileList.clear();
    for (const DockApp& app : store.apps) {
        const bool autoBadge = app.source == DockApp::Source::auto_ && store.autoListenEnabled;
        auto found = old.find(app.bundleID);
        if (found != old.end()) {
            auto* tile = static_cast<DockAppTile*>(found->second.get());
            tile->setApp(app);
            tile->setShowAutoBadge(autoBadge);
            tileList.push_back(std::move(found->second));
            old.erase(found);
        } else {
            // layoutNow still holds the previous row here; relayout below gives each tile its new
            // scale.
            auto tile = std::make_unique<DockAppTile>(app, layoutNow.scale, autoBadge, router, store);
            std::weak_ptr<bool> watch = alive;
            tile->loadIcon([this, watch] {
                // The icon may arrive after the dock is gone, so `this` is used only while the
                // flag is alive and true.
                if (watch.lock() && *watch.lock()) invalidate();
            });
            tileList.push_back(std::move(tile));
        }
    }
    // The identity passed in must equal the tile's own identity(), under which it was filed in
    // `old`. Otherwise a new tile would be made on each rebuild and the old one would fade out.
    auto keep = [&](const QString& identity, auto make) {
        auto found = old.find(identity);
        if (found != old.end()) {
            tileList.push_back(std::move(found->second));
            old.erase(found);
        } else {
            tileList.push_back(make());
        }
    };
    keep(QStringLiteral("add"), [&] { return std::make_unique<AddAppTile>(layoutNow.scale, onBatchAdd, router, store); });
    keep(QStringLiteral("action-gearshape"), [&] {
        // Captures the router and not the dock, so the tile's action does not depend on this
        // object.
        AppRouter* r = &router;
        return std::make_unique<ActionTile>(QStringLiteral("gearshape"), layoutNow.scale, L(QStringLiteral("设置")), [r] {
            // The settings card comes and goes without animation.
            ViewTransaction::withAnimation({}, [r] { r->showSettings(); });
        });
    });
    for (auto& [identity, tile] : old) {
        const auto from = previousFrames.find(identity);
        // Keeps the tile for painting only: it is no longer in tileList, so it can be neither
        // hovered nor clicked.
        if (from != previousFrames.end()) leavingTiles.push_back({std::move(tile), from->second});
    }
    changedAt = now;
    relayout();
    startTicking();
}

void LauncherDock::relayout()
{
    // tileList ends with the add and settings tiles, which are not apps.
    const int apps = int(tileList.size()) - 2;
    const double textWidth = QFontMetricsF(emptyTextFont()).horizontalAdvance(emptyText());
    layoutNow = rowLayout(std::max(apps, 0), widest, textWidth);
    for (auto& tile : tileList) tile->setScale(layoutNow.scale);
    // One queued turn serves several relayouts in a row: it reads layoutNow when it runs, so the
    // last layout counts.
    if (layoutNow.width != measuredWidth && !measurePending) {
        // The row reports its width after it has been laid out, as a measurement does.
        measurePending = true;
        std::weak_ptr<bool> watch = alive;
        dispatch::main().async([this, watch] {
            const auto a = watch.lock();
            if (!a || !*a) return;
            measurePending = false;
            measuredWidth = layoutNow.width;
            // A narrower row has less room to scroll, so the old offset could lie past its end.
            scroll = std::clamp(scroll, 0.0, std::max(0.0, layoutNow.width - frame().width()));
            emit geometryChanged();
            invalidate();
        });
    }
    // Sent right away for the new layout; the queued turn sends it again once the frame has its
    // measured width.
    emit geometryChanged();
    invalidate();
}

// 0 at the change and 1 once settled. The spring may pass 1 on the way, so callers clamp it to the
// range they can use.
double LauncherDock::animationProgress() const
{
    const double elapsed = dispatch::uptime() - changedAt;
    return elapsed >= kListSpring.settlingDuration() ? 1.0 : kListSpring.value(elapsed);
}

bool LauncherDock::isAnimating() const
{
    const double now = dispatch::uptime();
    if (now - changedAt < kListSpring.settlingDuration()) return true;
    return std::any_of(tileList.begin(), tileList.end(), [now](const auto& t) { return t->isAnimating(now); });
}

void LauncherDock::startTicking()
{
    // One timer serves both the list's spring and the hovers. It stops itself when nothing moves,
    // so each change that animates has to call this.
    if (ticker && ticker->isValid()) return;
    lastTickAt = dispatch::uptime();
    ticker = std::make_unique<dispatch::Timer>(kTickInterval, true, [this](dispatch::Timer& t) {
        // A frame of the list's spring moves every tile; a frame of a hover changes only the tiles
        // whose hover moved since the last frame (their last frame included) and the label.
        const double now = dispatch::uptime();
        const double settling = kListSpring.settlingDuration();
        // lastTickAt is tested as well as now, so the first tick after the spring has settled
        // still repaints everything and the tiles end exactly at their targets.
        if (lastTickAt - changedAt < settling || now - changedAt < settling || !leavingTiles.empty()) invalidate();
        else invalidate(hoverRegion(lastTickAt));
        lastTickAt = now;
        // Hovers count here too, so tiles that left may be held a little longer than the spring
        // lasts; by then their fade is 0 and they are not drawn.
        if (isAnimating()) return;
        leavingTiles.clear();
        t.invalidate();
    });
}

// Right to left the row is mirrored within its own width and starts at its right end. With a row
// of 900 in a frame of 700 and no scrolling, a tile at 10 to 70 becomes 830 to 890, and the shift
// of -200 puts it at 630 to 690 from the frame's left.
QRectF LauncherDock::rowToParent(const QRectF& rowRect) const
{
    const QRectF f = frame();
    QRectF r = rowRect;
    if (rightToLeft()) r.moveLeft(layoutNow.width - rowRect.right());
    const double hidden = std::max(0.0, layoutNow.width - f.width());
    const double shift = rightToLeft() ? -(hidden - scroll) : -scroll;
    return r.translated(f.left() + shift, f.top());
}

// The inverse of rowToParent, with the steps in reverse order: shift first, then mirror. A change
// in one needs the same change in the other, or tiles would jump when a rebuild starts.
QRectF LauncherDock::parentToRow(const QRectF& parentRect) const
{
    const QRectF f = frame();
    const double hidden = std::max(0.0, layoutNow.width - f.width());
    const double shift = rightToLeft() ? -(hidden - scroll) : -scroll;
    QRectF r = parentRect.translated(-(f.left() + shift), -f.top());
    if (rightToLeft()) r.moveLeft(layoutNow.width - r.right());
    return r;
}

// A tile that was there before moves from its recorded frame to its target. One without a recorded
// frame grows in place while the spring runs, from 0.3 of its size through 0.65 at half way.
// Afterwards both stand at their targets.
QRectF LauncherDock::tileFrame(size_t index) const
{
    if (index >= tileList.size() || index >= layoutNow.tiles.size()) return {};
    const QRectF target = layoutNow.tiles[index];
    // Moving tiles may overshoot, within this limit; the growth of an inserted tile is held at 1.
    const double p = std::clamp(animationProgress(), 0.0, 1.5);
    const auto from = previousFrames.find(tileList[index]->identity());
    QRectF shown;
    if (from != previousFrames.end()) shown = lerpRect(from->second, target, p);
    else if (dispatch::uptime() - changedAt < kListSpring.settlingDuration())
        shown = scaledAbout(target, kInsertedScale + (1 - kInsertedScale) * std::min(p, 1.0));
    else shown = target;
    return rowToParent(shown);
}

std::optional<size_t> LauncherDock::tileAt(QPointF point) const
{
    if (measuredWidth <= 0 || !frame().contains(point)) return std::nullopt;
    for (size_t i = 0; i < tileList.size(); ++i)
        if (rowToParent(layoutNow.tiles[i]).contains(point)) return i;
    return std::nullopt;
}

void LauncherDock::pointerMoved(std::optional<QPointF> point)
{
    // The tile under the pointer; one past the last tile for none.
    const size_t over = (point ? tileAt(*point) : std::nullopt).value_or(tileList.size());
    const double now = dispatch::uptime();
    // The tiles whose hover changes and the label where it was and where it goes.
    QRegion changed = labelReach();
    bool any = false;
    for (size_t i = 0; i < tileList.size(); ++i) {
        const bool hover = i == over;
        if (tileList[i]->hovered() == hover) continue;
        tileList[i]->setHovered(hover, now);
        changed += tileReach(i);
        any = true;
    }
    // Moves within the same tile or outside the tiles end here, without a trace or a repaint.
    if (!any) return;
    const LauncherTileContainer* hovered = over < tileList.size() ? tileList[over].get() : nullptr;
    traceMainView(QStringLiteral("hover"), [&] {
        return platform::ValueDict{{QStringLiteral("tile"), hovered ? platform::Value(int(over)) : platform::Value()},
                                   {QStringLiteral("title"), hovered ? platform::Value(hovered->title()) : platform::Value()}};
    });
    // labelReach now answers for the newly hovered tile; the call at the top covered the label
    // that was showing before.
    invalidate(changed + labelReach());
    startTicking();
}

bool LauncherDock::click(QPointF point)
{
    const std::optional<size_t> index = tileAt(point);
    if (!index) return false;
    tileList[*index]->activate();
    return true;
}

void LauncherDock::invalidate()
{
    // `dirty` holds what has been asked for and not yet painted; paintEvent takes off what it
    // covers.
    dirty = rect();
    update();
}

void LauncherDock::invalidate(const QRegion& region)
{
    const QRegion within = region.intersected(rect());
    if (within.isEmpty()) return;
    dirty += within;
    update(within);
}

QRect LauncherDock::tileReach(size_t index) const
{
    return tileFrame(index).adjusted(-kDrawnReach, -kDrawnReach, kDrawnReach, kDrawnReach).toAlignedRect();
}

QRect LauncherDock::labelReach() const
{
    const std::optional<HoveredLabel> label = hoveredLabel();
    return label ? label->frame.adjusted(-1, -1, 1, 1).toAlignedRect() : QRect();
}

// A tile counts if its hover was moving at `since` or is moving now. The first test brings in the
// tile that has just stopped, whose last frame still has to be drawn.
QRegion LauncherDock::hoverRegion(double since) const
{
    const double now = dispatch::uptime();
    QRegion region;
    for (size_t i = 0; i < tileList.size(); ++i)
        if (tileList[i]->isAnimating(since) || tileList[i]->isAnimating(now)) region += tileReach(i);
    if (!region.isEmpty()) region += labelReach();
    return region;
}

// Follows the animated frame, so the label travels with a moving tile. It takes the first hovered
// tile and is centred below it, 16 wider than the title.
std::optional<LauncherDock::HoveredLabel> LauncherDock::hoveredLabel() const
{
    for (size_t i = 0; i < tileList.size(); ++i) {
        if (!tileList[i]->hovered()) continue;
        const QRectF tile = tileFrame(i);
        const double width = QFontMetricsF(hoverLabelFont()).horizontalAdvance(tileList[i]->title()) + 16;
        const QPointF centre(tile.center().x(), tile.bottom() + kLabelDrop);
        return HoveredLabel{tileList[i]->title(),
                            QRectF(centre.x() - width / 2, centre.y() - kLabelHeight / 2, width, kLabelHeight)};
    }
    return std::nullopt;
}

QRegion LauncherDock::outline() const
{
    if (measuredWidth <= 0) return {}; // invisible until measured
    const QRectF f = frame();
    QRegion drawn = screens::roundedOutline(QRectF(f.left(), f.top(), f.width(), layoutNow.pillHeight), kCornerRadius);
    if (const std::optional<HoveredLabel> label = hoveredLabel()) drawn += screens::roundedOutline(label->frame, 6);
    return drawn;
}

void LauncherDock::changeEvent(QEvent* event)
{
    // The layout itself has no direction; rowToParent mirrors it on use, so a repaint is enough.
    if (event->type() == QEvent::LayoutDirectionChange) invalidate();
    QWidget::changeEvent(event);
}

void LauncherDock::paintEvent(QPaintEvent* event)
{
    const QRegion& region = event->region();
    dirty -= region;
    if (measuredWidth <= 0) return; // invisible until measured
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const screens::Appearance appearance = effectiveAppearance(*this);
    const double now = dispatch::uptime();
    const QRectF f = frame();
    const QRectF pill(f.left(), f.top(), f.width(), layoutNow.pillHeight);
    const QPainterPath pillPath = mainpaint::roundedRect(pill, kCornerRadius);
    // The pill's shadow and glass, and its border, are kept as pictures: a hover repaints the same pill.
    const QString pillLook = QStringLiteral("%1|%2|%3|%4,%5")
                                 .arg(int(appearance))
                                 .arg(rightToLeft())
                                 .arg(storedPanelThemeRaw())
                                 .arg(pill.width())
                                 .arg(pill.height());
    constexpr double kShadowRadius = 30;
    const QPointF shadowOffset(0, 12);
    // The pill moved down by 12 and widened by 60 on each side: a pill from 0 to 100 gets shadow
    // bounds from -48 to 172.
    const QRectF shadowBounds = pill.translated(shadowOffset).adjusted(-2 * kShadowRadius, -2 * kShadowRadius, 2 * kShadowRadius,
                                                                      2 * kShadowRadius);
    drawThroughPicture(p, pill.united(shadowBounds), pillLook, pillPicture, [&](QPainter& painter) {
        mainpaint::softShadow(painter, pillPath, mainpaint::black(0.45), kShadowRadius, shadowOffset);
        mainpaint::themedGlass(painter, pillPath, appearance, rightToLeft());
    });

    // What lies clear of the rounded ends needs only the pill's rectangle as its clip, far cheaper to
    // draw through; whatever reaches a corner's square (the row scrolled, the first and last tiles)
    // is clipped to the pill's outline.
    const double corner = kCornerRadius;
    const std::array<QRectF, 4> cornerSquares{QRectF(pill.left(), pill.top(), corner, corner),
                                              QRectF(pill.right() - corner, pill.top(), corner, corner),
                                              QRectF(pill.left(), pill.bottom() - corner, corner, corner),
                                              QRectF(pill.right() - corner, pill.bottom() - corner, corner, corner)};
    // Takes the frame in the widget's coordinates and so has to be called before the painter is
    // translated or scaled. Each call replaces the clip set before it.
    const auto clipTo = [&](const QRectF& drawn) {
        const QRectF reach = drawn.adjusted(-kDrawnReach, -kDrawnReach, kDrawnReach, kDrawnReach);
        if (std::any_of(cornerSquares.begin(), cornerSquares.end(), [&](const QRectF& c) { return c.intersects(reach); }))
            p.setClipPath(pillPath);
        else p.setClipRect(pill);
    };
    p.save();
    clipTo(rowToParent(layoutNow.divider));
    p.fillRect(rowToParent(layoutNow.divider), withOpacity(DynamicColor::secondaryLabel().resolved(appearance), 0.3));
    if (layoutNow.emptyText) {
        clipTo(rowToParent(*layoutNow.emptyText));
        p.setFont(emptyTextFont());
        p.setPen(DynamicColor::secondaryLabel().resolved(appearance));
        p.drawText(rowToParent(*layoutNow.emptyText), Qt::AlignCenter, emptyText());
    }
    const bool inserting = now - changedAt < kListSpring.settlingDuration();
    for (size_t i = 0; i < tileList.size(); ++i) {
        // A hover repaints a tile or two: the others would only be clipped away.
        if (!region.intersects(tileReach(i))) continue;
        // Opacity is set for each tile, because the value of the tile before would otherwise carry
        // over. The clamp keeps an overshooting spring within what an opacity can be.
        const bool isNew = inserting && !previousFrames.count(tileList[i]->identity());
        p.setOpacity(isNew ? std::clamp(animationProgress(), 0.0, 1.0) : 1.0);
        const QRectF tile = tileFrame(i);
        // The tile draws at its row size; an inserted one grows with its frame.
        p.save();
        clipTo(tile);
        // 1 for a tile at rest and 0.3 for one just inserted. The tiles already have the new
        // scale, so one shrinking from 60 to 48 starts at 1.25. The lower bound avoids a division
        // by zero.
        const double grow = tile.width() / std::max(1e-6, LauncherTileContainer::kWidth * layoutNow.scale);
        p.translate(tile.center());
        p.scale(grow, grow);
        const QSizeF natural = tileList[i]->size();
        tileList[i]->paint(p, QRectF(QPointF(-natural.width() / 2, -natural.height() / 2), natural), now, appearance,
                           rightToLeft());
        p.restore();
    }
    // The reverse of an insertion: a tile that left becomes fainter and smaller at once, at half
    // way with opacity 0.5 and 0.65 of its size. Its frame is kept in row coordinates, so it
    // follows the dock when that is moved or scrolled.
    const double fade = 1 - std::clamp(animationProgress(), 0.0, 1.0);
    for (const Leaving& leaving : leavingTiles) {
        if (fade <= 0) break;
        p.setOpacity(fade);
        const QRectF shown = scaledAbout(rowToParent(leaving.frame), kInsertedScale + (1 - kInsertedScale) * fade);
        p.save();
        clipTo(shown);
        const double s = shown.width() / std::max(1e-6, leaving.frame.width());
        p.translate(shown.center());
        p.scale(s, s);
        const QSizeF natural = leaving.frame.size();
        leaving.tile->paint(p, QRectF(QPointF(-natural.width() / 2, -natural.height() / 2), natural), now, appearance,
                            rightToLeft());
        p.restore();
    }
    // Ends the tiles' clip and opacity; the label hangs below its tile and could be cut off by the
    // pill's clip.
    p.restore();

    // Drawn after the tiles, so that a tile scrolled to the edge does not cover the border.
    drawThroughPicture(p, pill, pillLook, borderPicture, [&](QPainter& painter) {
        QPen border(withOpacity(DynamicColor::label().resolved(appearance), 0.1));
        border.setWidthF(0.5);
        painter.setPen(border);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(pillPath);
    });

    if (const std::optional<HoveredLabel> label = hoveredLabel()) {
        double opacity = 1;
        for (const auto& tile : tileList)
            if (tile->hovered()) opacity = std::clamp(tile->hoverProgress(now) / 0.75, 0.0, 1.0);
        p.setOpacity(opacity);
        p.fillPath(mainpaint::roundedRect(label->frame, 6), mainpaint::black(0.75));
        p.setPen(Qt::white);
        p.setFont(hoverLabelFont());
        p.drawText(label->frame, Qt::AlignCenter, label->title);
    }
}

} // namespace velmor
