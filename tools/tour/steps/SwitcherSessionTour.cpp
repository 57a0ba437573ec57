// A switcher session as the user lives it on the demo world: Safari's hot key ⌘2 opens the panel
// on its windows, a second press moves the highlight, letting go of Command closes the panel and
// brings the highlighted window forward on its Space, and Esc in a new session fades the panel out.

#include "launcher/DockLaunchHotkeyManager.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/events/KeyCodes.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/EventsBackend.h"
#include "platform/sim/WindowRenderer.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelContent.h"
#include "switcher/PanelWindows.h"
#include "tour/SwitcherPanelPicture.h"
#include "tour/TourContext.h"
#include "tour/TourSteps.h"
#include "tour/WorldLayoutView.h"

namespace velmor::tour {

namespace {

const QString kSafari = QStringLiteral("com.apple.Safari");

// ⌘2 down and up, Command staying held.
void pressSafariKey(TourContext& tour)
{
    tour.desktop().events().keyDown(events::key::k2);
    tour.environment().runUntilIdle();
    tour.desktop().events().keyUp(events::key::k2);
    tour.environment().fastForwardBy(0.05);
}

// The capture that fills the cards comes later; the tour gives them the windows' pictures at once.
void showWindowPictures(AppWindowSwitcher& s)
{
    for (size_t i = 0; i < s.session().cards().size() && i < s.session().thumbnails().size(); ++i)
        s.session().thumbnailsForTesting()[i] = sim::WindowRenderer::render(s.session().cards()[i].windowID, QSize(448, 330));
    s.panelContent().reloadSwitcherContent(false);
}


const TourStepRegistrar switcherSessionStep(310, QStringLiteral("switcher-session"), [](TourContext& tour) {
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    DockApp safari;
    safari.name = QStringLiteral("Safari");
    safari.bundleID = kSafari;
    safari.path = QStringLiteral("/Applications/Safari.app");
    safari.keyCode = events::key::k2;
    sim::EventsBackend& keyboard = holdCommandOverHotKey(tour, safari);

    pressSafariKey(tour);
    if (!s.switcherWindow()) tour.fail();
    showWindowPictures(s);
    tour.environment().fastForwardBy(0.5);
    if (!saveSwitcherPanel(tour, s, QStringLiteral("switcher-session-press"))) tour.fail();

    pressSafariKey(tour);
    tour.environment().fastForwardBy(0.3);
    if (s.session().selectedIndex() != 1 || !saveSwitcherPanel(tour, s, QStringLiteral("switcher-session-second-press"))) tour.fail();

    keyboard.releaseModifiers(events::kCommandFlag);
    tour.environment().fastForwardBy(1.0);
    if (s.switcherWindow()) tour.fail();
    WorldLayoutView world(WorldLayoutView::layoutOf(tour.desktop()));
    tour.saveScreenshot(world, QStringLiteral("switcher-session-release"));

    // Esc: the tap takes it and the panel fades out; the picture is early in the fade.
    keyboard.pressModifiers(events::kCommandFlag);
    pressSafariKey(tour);
    showWindowPictures(s);
    tour.environment().fastForwardBy(0.5);
    keyboard.pressKey({events::key::kEscape, events::kCommandFlag});
    tour.environment().runUntilIdle();
    tour.environment().fastForwardBy(0.04);
    if (s.panelWindows().fadingOutPanels().empty() ||
        !saveSwitcherPanel(tour, s, QStringLiteral("switcher-session-esc"), s.panelWindows().fadingOutPanels().front().get()))
        tour.fail();
    keyboard.releaseModifiers(events::kCommandFlag);
    DockLaunchHotkeyManager::shared().registerAll({});
    tour.environment().fastForwardBy(1.0);
});

} // namespace

} // namespace velmor::tour
