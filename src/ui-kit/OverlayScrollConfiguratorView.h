#pragma once
// A view without content of its own that a pane places anywhere in its widget tree: once it is in a
// window, every scroll view of that window, nested ones and other panes' included, takes the overlay
// scroller style (whatever the user's system setting), insets nothing by itself and gets its fade
// controller. Entering a window or a new parent walks the whole window at once, as does a change of
// the system's preferred scroller style; later layout passes walk again at most every 0.25 s, so
// scroll views added later are picked up. The scroll view around the configurator itself is set up
// on every pass. Main thread.

#include "platform/notifications/NotificationCenter.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractScrollArea;

namespace velmor {

class OverlayScrollConfiguratorView final : public QWidget {
public:
    static constexpr double kWalkInterval = 0.25;

    explicit OverlayScrollConfiguratorView(QWidget* parent = nullptr);

    // A layout pass: the view's own resize and its parent's layout and resize passes come here.
    void layout();
    // The system's preferred scroller style changed.
    void applyForced() { apply(true); }

    // When the whole window was last walked (wall clock); none before the first walk.
    std::optional<double> lastFullWalkAt() const { return lastWalk; }

    // One scroll view: overlay style, no automatic insets, its fade controller.
    static void configure(QAbstractScrollArea& scrollView);
    // Every scroll view in the tree under root (root first, then depth first in child order).
    static void configureScrollViews(QWidget& root);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(bool force);
    QAbstractScrollArea* enclosingScrollView() const;
    // The window's widget while the view sits in a shown window; else none.
    QWidget* windowContentView() const;
    void watchParent();

    std::optional<double> lastWalk;
    QPointer<QWidget> watchedParent;
    notifications::Observation styleObservation;
};

} // namespace velmor
