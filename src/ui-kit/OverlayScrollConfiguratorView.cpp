/*
 * Applies the overlay scroll setup to scroll views by walking a widget tree. Triggers arrive from
 * three sides, namely the view's own events, its parent's events seen through an event filter, and
 * the notification centre, and all end in apply(). The time of the last walk is the only state
 * that decides whether an unforced pass walks again.
 */
#include "ui-kit/OverlayScrollConfiguratorView.h"

#include "platform/dispatch/Dispatch.h"
#include "ui-kit/ScrollFadeController.h"
#include "ui-kit/ScrollViewStyle.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPointer>

namespace velmor {

OverlayScrollConfiguratorView::OverlayScrollConfiguratorView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // At a fixed zero size the view hardly gets resizes of its own; the parent's passes stand in
    // for them.
    setFixedSize(0, 0);
    notifications::Center& centre = notifications::defaultCenter();
    // The observer may be called when the view is already gone, so it holds a guarded pointer.
    QPointer<OverlayScrollConfiguratorView> weak(this);
    styleObservation = notifications::Observation(
        centre, centre.addObserver(notifications::kPreferredScrollerStyleDidChange, [weak](const notifications::Notification&) {
            if (weak) weak->applyForced();
        }));
    watchParent();
    // Made inside a parent: that is its move under a superview.
    if (parent) apply(true);
}

void OverlayScrollConfiguratorView::configure(QAbstractScrollArea& scrollView)
{
    setScrollerStyle(scrollView, screens::ScrollerStyle::overlay);
    setAutomaticallyAdjustsContentInsets(scrollView, false);
    ScrollFadeController::attach(scrollView);
}

void OverlayScrollConfiguratorView::configureScrollViews(QWidget& root)
{
    if (auto* scrollView = qobject_cast<QAbstractScrollArea*>(&root)) configure(*scrollView);
    // Child windows are left out along with all they contain; they are separate windows with trees
    // of their own.
    for (QObject* child : root.children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow()) configureScrollViews(*widget);
}

void OverlayScrollConfiguratorView::layout() { apply(false); }

void OverlayScrollConfiguratorView::apply(bool force)
{
    if (QAbstractScrollArea* enclosing = enclosingScrollView()) configure(*enclosing);
    const double now = dispatch::now();
    // With the last walk at 10.00, a pass at 10.20 returns here and one at 10.25 walks. A forced
    // pass walks at any time and restarts the interval.
    if (!force && lastWalk && now - *lastWalk < kWalkInterval) return;
    // Stamped before the walk, so a layout pass set off by the walk itself falls within the
    // interval.
    lastWalk = now;
    // Before the view is in a shown window, the walk covers the parent's tree, or just the view
    // itself when it has no parent.
    QWidget* root = windowContentView();
    if (!root) root = parentWidget();
    if (!root) root = this;
    configureScrollViews(*root);
}

QAbstractScrollArea* OverlayScrollConfiguratorView::enclosingScrollView() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* scrollView = qobject_cast<QAbstractScrollArea*>(w)) return scrollView;
    return nullptr;
}

QWidget* OverlayScrollConfiguratorView::windowContentView() const
{
    QWidget* top = window();
    // A view without a parent is its own window(), which does not count.
    return top != this && top->isVisible() ? top : nullptr;
}

void OverlayScrollConfiguratorView::watchParent()
{
    // The old parent is released first; otherwise its layout passes would go on arriving here.
    if (watchedParent) watchedParent->removeEventFilter(this);
    watchedParent = parentWidget();
    if (watchedParent) watchedParent->installEventFilter(this);
}

bool OverlayScrollConfiguratorView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::ParentChange: // a new superview
        watchParent();
        apply(true);
        break;
    case QEvent::Show: // shown with its window: it is in a window now
        apply(true);
        break;
    case QEvent::Resize:
    case QEvent::LayoutRequest: layout(); break;
    default: break;
    }
    return handled;
}

bool OverlayScrollConfiguratorView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedParent && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)) layout();
    return QWidget::eventFilter(watched, event);
}

} // namespace velmor
