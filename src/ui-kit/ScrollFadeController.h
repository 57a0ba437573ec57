#pragma once
// Keeps a scroll view's overlay scrollers invisible until its content moves: a scroll shows them at
// full opacity at once; 0.7 s after the last movement they fade to nothing over 0.25 s; a reveal
// made by the system (the pointer over a scroller) is undone at once unless the content moved
// within those 0.7 s. One controller per scroll view, made by attach(); it is the scroll view's child
// object, so it lives exactly as long as the scroll view and its observations end with it. Main
// thread.

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <limits>
#include <vector>

class QAbstractScrollArea;

namespace velmor {

class OverlayScroller;

class ScrollFadeController : public QObject {
    Q_OBJECT

public:
    static constexpr double kHideDelay = 0.7;
    static constexpr double kFadeDuration = 0.25;
    // Alpha values at or below this are the system hiding a scroller, not revealing it.
    static constexpr double kRevealThreshold = 0.01;

    // Makes sure the scroll view has its one controller, running; a second call does nothing.
    static void attach(QAbstractScrollArea& scrollView);
    // The scroll view's controller; none before attach().
    static ScrollFadeController* of(const QAbstractScrollArea& scrollView);

    // The content scrolled: scrollers shown, a fade scheduled after kHideDelay.
    void noteScroll();
    int hideToken() const { return token; }
    double lastScrollAt() const { return lastScroll; }

private:
    explicit ScrollFadeController(QAbstractScrollArea& scrollView);

    void startObserving();
    void showScrollers();
    void fadeOutScrollers();
    void scrollerAlphaChanged(OverlayScroller& scroller, double alpha);
    std::vector<OverlayScroller*> scrollers() const;

    QPointer<QAbstractScrollArea> scrollView;
    std::vector<QMetaObject::Connection> boundsObserver;
    int token = 0;
    double lastScroll = -std::numeric_limits<double>::infinity();
    bool isUpdatingAlpha = false;
    std::vector<QMetaObject::Connection> alphaObservers;
};

} // namespace velmor
