/*
 * Shows a scroll area's overlay scrollers when it scrolls and fades them out after a pause. Each
 * scroll bar change shows them and schedules a delayed check, and only the check of the latest
 * change starts the fade. While the controller changes the alpha itself it raises isUpdatingAlpha,
 * so that scrollerAlphaChanged() answers only to changes made elsewhere.
 */
#include "ui-kit/ScrollFadeController.h"

#include "platform/dispatch/Dispatch.h"
#include "ui-kit/OverlayScroller.h"
#include "ui-kit/ScrollViewStyle.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace velmor {

void ScrollFadeController::attach(QAbstractScrollArea& scrollView)
{
    // The controller lives as a direct child of the scroll area, which therefore owns it; finding
    // it there makes a second attach do nothing.
    if (of(scrollView)) return;
    auto* controller = new ScrollFadeController(scrollView);
    controller->startObserving();
}

ScrollFadeController* ScrollFadeController::of(const QAbstractScrollArea& scrollView)
{
    return scrollView.findChild<ScrollFadeController*>(QString(), Qt::FindDirectChildrenOnly);
}

ScrollFadeController::ScrollFadeController(QAbstractScrollArea& scrollView)
    : QObject(&scrollView), scrollView(&scrollView)
{
}

std::vector<OverlayScroller*> ScrollFadeController::scrollers() const
{
    std::vector<OverlayScroller*> out;
    if (!scrollView) return out;
    if (OverlayScroller* v = verticalScroller(*scrollView)) out.push_back(v);
    if (OverlayScroller* h = horizontalScroller(*scrollView)) out.push_back(h);
    return out;
}

void ScrollFadeController::startObserving()
{
    if (!scrollView) return;
    // The visible part of the content moves whenever a bar's value changes (a range that shrinks
    // under the value moves it too).
    for (const QMetaObject::Connection& c : boundsObserver) disconnect(c);
    boundsObserver.clear();
    for (QScrollBar* bar : {scrollView->verticalScrollBar(), scrollView->horizontalScrollBar()})
        boundsObserver.push_back(connect(bar, &QScrollBar::valueChanged, this, [this] { noteScroll(); }));
    for (OverlayScroller* scroller : scrollers()) {
        // Set before the signal is connected, so this first change does not reach the handler.
        scroller->setAlphaValue(0);
        alphaObservers.push_back(connect(scroller, &OverlayScroller::alphaValueChanged, this,
                                         [this, scroller](double alpha) { scrollerAlphaChanged(*scroller, alpha); }));
    }
}

void ScrollFadeController::noteScroll()
{
    lastScroll = dispatch::uptime();
    showScrollers();
    // Each scroll outdates the checks before it: after scrolls 5 and 6, the check holding 5 finds
    // 6 and does nothing. The weak pointer covers a controller deleted during the delay.
    const int remembered = ++token;
    QPointer<ScrollFadeController> weak(this);
    dispatch::main().asyncAfter(kHideDelay, [weak, remembered] {
        if (weak && weak->token == remembered) weak->fadeOutScrollers();
    });
}

void ScrollFadeController::showScrollers()
{
    if (!scrollView) return;
    isUpdatingAlpha = true;
    for (OverlayScroller* scroller : scrollers()) scroller->setAlphaValue(1);
    isUpdatingAlpha = false;
}

void ScrollFadeController::fadeOutScrollers()
{
    if (!scrollView) return;
    isUpdatingAlpha = true;
    QPointer<ScrollFadeController> weak(this);
    const std::vector<OverlayScroller*> all = scrollers();
    for (size_t i = 0; i < all.size(); ++i) {
        // One completion for the group: the last fade's.
        std::function<void()> completion;
        // The flag stays up beyond this call, until the last fade completes, so alpha steps
        // reported during the fade are ignored.
        if (i + 1 == all.size()) completion = [weak] {
            if (weak) weak->isUpdatingAlpha = false;
        };
        all[i]->animateAlphaValue(0, kFadeDuration, std::move(completion));
    }
    // Without scrollers no completion would ever lower the flag.
    if (all.empty()) isUpdatingAlpha = false;
}

void ScrollFadeController::scrollerAlphaChanged(OverlayScroller& scroller, double alpha)
{
    // Written as a negated comparison, so an alpha that is not a number is ignored too.
    if (isUpdatingAlpha || !(alpha > kRevealThreshold)) return;
    // An alpha raised from elsewhere is undone only when the last scroll is more than kHideDelay
    // ago; sooner than that, the scheduled check still does the hiding.
    if (dispatch::uptime() - lastScroll > kHideDelay) {
        isUpdatingAlpha = true;
        scroller.setAlphaValue(0);
        isUpdatingAlpha = false;
    }
}

} // namespace velmor
