#include "switcher-views/WindowSwitcherHostingView.h"

#include "ui-kit/AppFont.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace velmor {

namespace {

constexpr double kPanelRadius = 22;
constexpr double kCardRadius = 14;
constexpr double kThumbRadius = 10;

QColor withOpacity(const std::optional<Color>& custom, const QColor& fallback, double opacity)
{
    QColor c = custom ? custom->qColor() : fallback;
    c.setAlphaF(static_cast<float>(c.alphaF() * opacity));
    return c;
}

} // namespace

WindowSwitcherHostingView::WindowSwitcherHostingView(WindowSwitcherView rootValue, QWidget* parent)
    : QWidget(parent), root(std::move(rootValue))
{
    setAttribute(Qt::WA_TranslucentBackground);
    displayPage = root.initialPage;
}

void WindowSwitcherHostingView::setRootView(WindowSwitcherView view)
{
    root = std::move(view);
    rootViewAnimation = ViewTransaction::currentAnimation();
    layoutNow();
    update();
}

void WindowSwitcherHostingView::layoutNow()
{
    const int c = columns(), r = rows();
    if (const std::optional<int> page = root.selectionPage(c, r); page && !root.pinSelectionScroll) displayPage = *page;
    else if (!hasAppeared) displayPage = root.initialPage;
    displayPage = std::clamp(displayPage, 0, root.pageCount(c, r) - 1);
    hasAppeared = hasAppeared || width() > 0;

    // The frames of the cards on the page shown.
    std::map<int, QRectF> frames;
    const int n = static_cast<int>(root.windows.size());
    if (c >= 1) {
        const int first = displayPage * c * r, last = std::min(n, first + c * r);
        for (int i = first; i < last; ++i) frames[i] = root.slotFrame(i, c, displayPage * r);
    }
    const bool framesChanged = frames != globalCardFrames;
    if (framesChanged) {
        globalCardFrames = frames;
        if (root.onCardFrames) root.onCardFrames(globalCardFrames);
    }
    const bool selectionMoved = reportedSelectedIndex != root.selectedIndex;
    if (framesChanged || selectionMoved) {
        auto it = globalCardFrames.find(root.selectedIndex);
        if (it != globalCardFrames.end() && it->second.width() > 0 && it->second.height() > 0) {
            reportedSelectedIndex = root.selectedIndex;
            if (root.onSelectedThumbFrame) root.onSelectedThumbFrame(it->second);
        }
    }
}

bool WindowSwitcherHostingView::tap(QPointF point)
{
    for (const auto& [index, frame] : globalCardFrames) {
        if (!frame.contains(point)) continue;
        if (root.onWindowTap) root.onWindowTap(index);
        return true;
    }
    return false;
}

void WindowSwitcherHostingView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    if (root.glassEnabled) {
        // The glass: a light veil with a bright rim over whatever lies behind.
        QPainterPath panel;
        panel.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), kPanelRadius, kPanelRadius);
        painter.fillPath(panel, QColor(255, 255, 255, root.glassHighTransparency ? 30 : 51));
        painter.setPen(QPen(QColor(255, 255, 255, 102), 1));
        painter.drawPath(panel);
    }
    for (const auto& [index, frame] : globalCardFrames) paintCard(painter, index, frame);
}

void WindowSwitcherHostingView::paintCard(QPainter& painter, int index, const QRectF& frame) const
{
    const AXWindowInfo& window = root.windows[static_cast<size_t>(index)];
    const bool hidden = root.hiddenThumbnailWindowIDs.count(window.windowID) > 0;
    const bool floating = root.titleStyle == u"float";
    const QRectF thumb(frame.x() + 10, frame.y() + (floating ? root.floatCardTopInset : 12), root.thumbWidth,
                       root.thumbHeight);

    if (!root.glassHighTransparency) {
        QPainterPath plate;
        plate.addRoundedRect(frame, kCardRadius, kCardRadius);
        painter.fillPath(plate, QColor(255, 255, 255, 18));
    }
    QPainterPath thumbPath;
    thumbPath.addRoundedRect(thumb, kThumbRadius, kThumbRadius);
    const std::optional<QImage>* image =
        !hidden && index < static_cast<int>(root.thumbnails.size()) ? &root.thumbnails[static_cast<size_t>(index)] : nullptr;
    if (image && *image && !(*image)->isNull()) {
        painter.save();
        painter.setClipPath(thumbPath);
        const QSizeF fitted = QSizeF((*image)->size()).scaled(thumb.size(), Qt::KeepAspectRatio);
        const QRectF target(thumb.center().x() - fitted.width() / 2, thumb.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        painter.drawImage(target, **image);
        painter.restore();
    } else if (!hidden) {
        painter.fillPath(thumbPath, QColor(255, 255, 255, 28));
    }

    if (!floating) {
        const QRectF title(frame.x() + root.titleSideInset, thumb.bottom() + 6, frame.width() - 2 * root.titleSideInset,
                           frame.bottom() - thumb.bottom() - 12);
        painter.setFont(appFont(root.titleFontSize, QFont::Medium));
        painter.setPen(withOpacity(root.customTitleColor, QColor(255, 255, 255), 1));
        const QString text = painter.fontMetrics().elidedText(root.displayTitle(index), Qt::ElideRight, int(title.width()));
        painter.drawText(title, Qt::AlignHCenter | Qt::AlignVCenter, text);
    }

    const bool selected = index == root.selectedIndex && !root.hiddenSelectionWindowIDs.count(window.windowID);
    if (selected) {
        QPainterPath selection;
        selection.addRoundedRect(frame.adjusted(1, 1, -1, -1), kCardRadius, kCardRadius);
        const QColor base(10, 132, 255);
        painter.fillPath(selection, withOpacity(root.customSelectionColor, base, 0.22));
        painter.setPen(QPen(withOpacity(root.customSelectionColor, base, 0.85), 2));
        painter.drawPath(selection);
    }
}

} // namespace velmor
