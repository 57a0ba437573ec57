#include "switcher-views/WindowSwitcherHostingView.h"

#include "platform/screens/Screens.h"
#include "platform/system/System.h"
#include "switcher-views/SwitcherGlassBackground.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace velmor {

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
    placeCards();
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

SwitcherCardView* WindowSwitcherHostingView::cardView(uint32_t windowID) const
{
    const auto it = cards.find(windowID);
    return it == cards.end() ? nullptr : it->second.get();
}

void WindowSwitcherHostingView::placeCards()
{
    const screens::Appearance scheme = screens::effectiveAppearance();
    std::map<uint32_t, std::unique_ptr<SwitcherCardView>> kept;
    for (const auto& [index, frame] : globalCardFrames) {
        const uint32_t wid = root.windows[static_cast<size_t>(index)].windowID;
        if (kept.count(wid)) continue;
        SwitcherCardContent content = root.cardContent(index, scheme);
        auto it = cards.find(wid);
        std::unique_ptr<SwitcherCardView> view;
        if (it != cards.end()) {
            view = std::move(it->second);
            cards.erase(it);
            view->setContent(std::move(content));
        } else {
            view = std::make_unique<SwitcherCardView>(std::move(content), this);
            view->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        view->move(frame.topLeft().toPoint());
        view->show();
        kept[wid] = std::move(view);
    }
    cards = std::move(kept);
}

void WindowSwitcherHostingView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const screens::Appearance scheme = screens::effectiveAppearance();
    SwitcherGlassBackground::grid(root.glassEnabled, root.glassHighTransparency)
        .paint(painter, QSizeF(size()), system::osVersion(), scheme == screens::Appearance::dark);
    const auto selected = globalCardFrames.find(root.selectedIndex);
    if (selected == globalCardFrames.end()) return;
    const AXWindowInfo& window = root.windows[static_cast<size_t>(root.selectedIndex)];
    if (root.hiddenSelectionWindowIDs.count(window.windowID)) return;
    root.selectionFrame(selected->second.size(), scheme).paint(painter, selected->second.topLeft());
}

} // namespace velmor
