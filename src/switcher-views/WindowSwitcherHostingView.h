#pragma once
#include "switcher-views/SwitcherCardView.h"
#include "switcher-views/WindowSwitcherView.h"
#include "ui-kit/ViewTransaction.h"

#include <QWidget>

#include <map>
#include <memory>
#include <optional>

namespace velmor {

// The switcher panel's hosting view: shows the latest WindowSwitcherView value and keeps the view's
// own state across rebuilds for as long as it hosts one panel. Laying out reports the card frames
// (panel coordinates, origin top left) through the value's callbacks whenever they change, and a
// tap on a card reports its index. Each card of the page shown is a card view kept by window number,
// so its cross-fade and title scroll go on across rebuilds. Main thread.
class WindowSwitcherHostingView : public QWidget {
public:
    explicit WindowSwitcherHostingView(WindowSwitcherView root, QWidget* parent = nullptr);

    const WindowSwitcherView& rootView() const { return root; }
    // Replaces the hosted value and lays it out at once; inside a view transaction the change takes
    // the transaction's animation.
    void setRootView(WindowSwitcherView view);
    // Lays the cards out for the view's current size and reports what changed.
    void layoutNow();

    // A click at a point of the view (origin top left): the card under it reports its index.
    // False when no card is there.
    bool tap(QPointF point);

    // The view's state.
    std::map<int, QRectF> globalCardFrames; // the last reported frame of each card
    int displayPage = 0;
    bool hasAppeared = false;
    // The animation of the last change (none: it showed at once).
    // FIXME: the cards' moves along it come with the panel views.
    std::optional<ViewAnimation> rootViewAnimation;

    // Derived from the value and the size of the last layout.
    int columns() const { return root.columns(width() - 2 * root.sideInset()); }
    int rows() const { return root.visibleRowCount(height()); }

    // The card view showing a window on the page shown; null when none does.
    SwitcherCardView* cardView(uint32_t windowID) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void placeCards();

    WindowSwitcherView root;
    // The cards of the page shown by window number, kept while their window stays on it.
    std::map<uint32_t, std::unique_ptr<SwitcherCardView>> cards;
    std::optional<int> reportedSelectedIndex;
};

} // namespace velmor
