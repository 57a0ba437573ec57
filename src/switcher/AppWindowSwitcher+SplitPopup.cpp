// The split popups a session may show over its panel.
//
// FIXME: least form. Closing drops the popup state; the popups themselves, their keys and the
// layouts they apply come with split layouts.

#include "switcher/AppWindowSwitcher.h"

#include "services/EntryTrace.h"

namespace velmor {

void AppWindowSwitcher::closeSplitLayoutPopup(bool immediately)
{
    (void)immediately; // nothing fades yet
    if (splitLayoutWindow) splitLayoutWindow->orderOut();
    if (radialPopupPanel) radialPopupPanel->orderOut();
    splitLayoutWindow.reset();
    radialPopupPanel.reset();
    splitLayoutSelection.reset();
    radialSelection.reset();
    radialMouseMonitors.clear();
    radialCenter.reset();
}

} // namespace velmor
