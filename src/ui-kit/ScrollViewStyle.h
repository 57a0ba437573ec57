#pragma once
// How a scroll view (a QAbstractScrollArea) shows its scrollers. In the legacy style its own scroll
// bars stand beside the content, as the toolkit draws them. In the overlay style those bars are
// hidden and kept only as value models, and an OverlayScroller per direction the view scrolls in
// (a direction whose bar was turned off stays without one) is drawn over the content. Views that
// never chose a style keep the legacy look. Main thread.

#include "platform/screens/ScrollerStyle.h"

class QAbstractScrollArea;

namespace velmor {

class OverlayScroller;

screens::ScrollerStyle scrollerStyle(const QAbstractScrollArea& scrollView);
// Switching style makes or removes the overlay scrollers; the same style again changes nothing.
void setScrollerStyle(QAbstractScrollArea& scrollView, screens::ScrollerStyle style);

// The overlay scrollers; none in the legacy style or for a direction the view does not scroll in.
OverlayScroller* verticalScroller(const QAbstractScrollArea& scrollView);
OverlayScroller* horizontalScroller(const QAbstractScrollArea& scrollView);

// Whether the view insets its content by itself to clear bars laid over the window (true until
// turned off). The toolkit's scroll areas never inset on their own; views that would follow this.
bool automaticallyAdjustsContentInsets(const QAbstractScrollArea& scrollView);
void setAutomaticallyAdjustsContentInsets(QAbstractScrollArea& scrollView, bool adjusts);

} // namespace velmor
