/*
 * Stores each scroll view's style, saved bar policies and inset flag as dynamic properties on the
 * view itself, so they go when the view goes and no side table needs upkeep. setScrollerStyle()
 * saves the policies of the view's own bars before turning them off and reads them back when the
 * legacy style returns. The overlay scrollers are searched for among the view's children at every
 * call, so this code holds no pointer that could dangle.
 */
#include "ui-kit/ScrollViewStyle.h"

#include "ui-kit/OverlayScroller.h"

#include <QAbstractScrollArea>
#include <QVariant>

namespace velmor {

namespace {

const char* const kStyleProperty = "velmor.scrollerStyle";
const char* const kInsetsProperty = "velmor.automaticallyAdjustsContentInsets";
// The policies the bars had in the legacy style, restored when it comes back.
const char* const kVerticalPolicyProperty = "velmor.legacyVerticalPolicy";
const char* const kHorizontalPolicyProperty = "velmor.legacyHorizontalPolicy";

OverlayScroller* scroller(const QAbstractScrollArea& scrollView, Qt::Orientation orientation)
{
    // Direct children only: a scroll view nested in the content has scrollers of its own, which a
    // deep search would return here.
    for (OverlayScroller* s : scrollView.findChildren<OverlayScroller*>(Qt::FindDirectChildrenOnly))
        if (s->orientation() == orientation) return s;
    return nullptr;
}

} // namespace

screens::ScrollerStyle scrollerStyle(const QAbstractScrollArea& scrollView)
{
    const QVariant style = scrollView.property(kStyleProperty);
    return style.isValid() ? screens::ScrollerStyle(style.toInt()) : screens::ScrollerStyle::legacy;
}

void setScrollerStyle(QAbstractScrollArea& scrollView, screens::ScrollerStyle style)
{
    // Also protects the saved policies: a second switch to overlay would store AlwaysOff over the
    // real ones.
    if (style == scrollerStyle(scrollView)) return;
    scrollView.setProperty(kStyleProperty, int(style));
    if (style == screens::ScrollerStyle::overlay) {
        const Qt::ScrollBarPolicy vertical = scrollView.verticalScrollBarPolicy();
        const Qt::ScrollBarPolicy horizontal = scrollView.horizontalScrollBarPolicy();
        scrollView.setProperty(kVerticalPolicyProperty, int(vertical));
        scrollView.setProperty(kHorizontalPolicyProperty, int(horizontal));
        scrollView.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scrollView.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The pointer is not kept; scroller() finds the object again as a child of the view.
        if (vertical != Qt::ScrollBarAlwaysOff) new OverlayScroller(scrollView, Qt::Vertical);
        if (horizontal != Qt::ScrollBarAlwaysOff) new OverlayScroller(scrollView, Qt::Horizontal);
        return;
    }
    // A direction that got no scroller yields null, which delete accepts.
    delete scroller(scrollView, Qt::Vertical);
    delete scroller(scrollView, Qt::Horizontal);
    // An unset style reads as legacy and returned above, so the policies were saved before this
    // point.
    scrollView.setVerticalScrollBarPolicy(Qt::ScrollBarPolicy(scrollView.property(kVerticalPolicyProperty).toInt()));
    scrollView.setHorizontalScrollBarPolicy(Qt::ScrollBarPolicy(scrollView.property(kHorizontalPolicyProperty).toInt()));
}

OverlayScroller* verticalScroller(const QAbstractScrollArea& scrollView) { return scroller(scrollView, Qt::Vertical); }

OverlayScroller* horizontalScroller(const QAbstractScrollArea& scrollView)
{
    return scroller(scrollView, Qt::Horizontal);
}

bool automaticallyAdjustsContentInsets(const QAbstractScrollArea& scrollView)
{
    const QVariant adjusts = scrollView.property(kInsetsProperty);
    return !adjusts.isValid() || adjusts.toBool();
}

void setAutomaticallyAdjustsContentInsets(QAbstractScrollArea& scrollView, bool adjusts)
{
    scrollView.setProperty(kInsetsProperty, adjusts);
}

} // namespace velmor
