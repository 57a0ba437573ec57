// The window actions on the panel's cards as the user drives them: Mail's panel after its second
// window was minimized by the minimize key and its third put into full screen by the full-screen
// key, both cards showing their new state.

#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/events/KeyCodes.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/EventsBackend.h"
#include "platform/sim/WindowRenderer.h"
#include "launcher/DockLaunchHotkeyManager.h"
#include "switcher/AppWindowSwitcher.h"
#include "tour/SwitcherPanelPicture.h"
#include "tour/TourContext.h"
#include "tour/TourSteps.h"

namespace velmor::tour {

namespace {

constexpr uint32_t kDraftWindow = 1003;

void selectWindow(AppWindowSwitcher& s, uint32_t wid)
{
    for (size_t i = 0; i < s.currentWindows.size(); ++i)
        if (s.currentWindows[i].windowID == wid) s.currentIndex = int(i);
}

const TourStepRegistrar windowActionsStep(340, QStringLiteral("window-actions"), [](TourContext& tour) {
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    sim::Desktop& desktop = tour.desktop();
    desktop.openWindow({.wid = kDraftWindow, .pid = 501, .title = QStringLiteral("草稿"), .frame = {260, 140, 760, 540},
                        .spaces = {1}});
    sim::EventsBackend& keyboard = holdCommandOverMailHotKey(tour);
    keyboard.keyDown(events::key::k1);
    tour.environment().runUntilIdle();
    keyboard.keyUp(events::key::k1);
    tour.environment().fastForwardBy(0.5);
    if (!s.switcherWindow || s.currentWindows.size() < 3) return tour.fail();
    for (size_t i = 0; i < s.currentWindows.size() && i < s.currentThumbnails.size(); ++i)
        s.currentThumbnails[i] = sim::WindowRenderer::render(s.currentWindows[i].windowID, QSize(448, 330));

    selectWindow(s, 1002);
    s.minimizeSelectedWindow();
    tour.environment().fastForwardBy(1.5);
    selectWindow(s, kDraftWindow);
    s.toggleFullScreenSelectedWindow();
    tour.environment().fastForwardBy(1.5);
    s.reloadSwitcherContent(false);
    tour.environment().fastForwardBy(0.3);
    if (!saveSwitcherPanel(tour, s, QStringLiteral("switcher-panel-window-actions"))) tour.fail();

    keyboard.releaseModifiers(events::kCommandFlag);
    tour.environment().fastForwardBy(1.0);
    desktop.exitFullScreen(kDraftWindow).restore(1002);
    tour.environment().fastForwardBy(1.0);
    desktop.close(kDraftWindow).switchSpace(1).activateApp(501);
    DockLaunchHotkeyManager::shared().registerAll({});
    tour.environment().fastForwardBy(1.0);
});

} // namespace

} // namespace velmor::tour
