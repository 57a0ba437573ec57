#pragma once
#include "platform/screens/Panel.h"
#include "switcher-views/SwitcherOverlayView.h"

#include <memory>

namespace velmor {

// One click-catching overlay over a screen: the panel and the view it shows, which a panel does not
// own. The view is declared first, so the panel goes before it. Owned by the switcher while its
// panel is up (and for one main turn after, until the overlay is ordered out). Main thread.
struct SwitcherOverlayWindow {
    std::unique_ptr<SwitcherOverlayView> view;
    std::unique_ptr<screens::Panel> panel;
};

} // namespace velmor
