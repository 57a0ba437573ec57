// The panel windows' own life: the session's panel taken out at its end, the panels fading out after
// their session, and the views of windows already off the screen, which go on an idle main turn.

#include "switcher/PanelWindows.h"

#include "switcher-views/FloatTooltipState.h"
#include "switcher-views/SwitcherFloatTooltipView.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher/PanelWindowsHost.h"

#include <algorithm>
#include <utility>

namespace velmor {

PanelWindows::PanelWindows(PanelWindowsHost& host) : host(host), self(std::make_shared<PanelWindows*>(this)) {}

PanelWindows::~PanelWindows() { *self = nullptr; }

std::shared_ptr<SwitcherPanel> PanelWindows::takeSwitcherWindow() { return std::exchange(panel, nullptr); }

void PanelWindows::addFadingOutPanel(std::shared_ptr<SwitcherPanel> fading)
{
    fadingPanels.push_back(std::move(fading));
}

std::vector<std::shared_ptr<SwitcherPanel>> PanelWindows::takeFadingOutPanels()
{
    return std::exchange(fadingPanels, {});
}

bool PanelWindows::removeFadingOutPanel(const std::shared_ptr<SwitcherPanel>& fading)
{
    const auto it = std::find(fadingPanels.begin(), fadingPanels.end(), fading);
    if (it == fadingPanels.end()) return false;
    fadingPanels.erase(it);
    return true;
}

void PanelWindows::retireViews(std::shared_ptr<void> views)
{
    const bool idleRunPending = !retired.empty();
    retired.push_back(std::move(views));
    if (idleRunPending) return;
    dispatch::onNextIdle([weak = Weak(self)] {
        PanelWindows* windows = alive(weak);
        if (!windows) return;
        // Taken out first, so views retired while these go wait for an idle turn of their own.
        const std::vector<std::shared_ptr<void>> leaving = std::exchange(windows->retired, {});
    });
}

void PanelWindows::setSwitcherWindowForTesting(std::shared_ptr<SwitcherPanel> shown) { panel = std::move(shown); }

} // namespace velmor
