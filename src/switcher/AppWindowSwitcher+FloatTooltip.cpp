#include "switcher/AppWindowSwitcher.h"

namespace velmor {

// FIXME: the floating title (its panel over the selected card, placed from cardGlobalFrames, shown
// while "switcher.titleStyle" is "float") comes with the panel views; until then there is no
// tooltip to show, move, update or hide.
void AppWindowSwitcher::showFloatTooltip() {}
void AppWindowSwitcher::hideFloatTooltip(bool) {}
void AppWindowSwitcher::repositionFloatTooltip(const platform::ScreenRect&) {}
void AppWindowSwitcher::updateFloatTooltip() {}

} // namespace velmor
