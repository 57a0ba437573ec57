// Live thumbnails on the demo world: Mail's hot key ⌘1 opens the panel, the capture stages fill it,
// and once the live refresh runs, the selected card follows its window: after the window shows other
// content, the card shows the newer frame without the panel being rebuilt.

#include "launcher/DockLaunchHotkeyManager.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/events/KeyCodes.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/EventsBackend.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/LiveThumbnails.h"
#include "switcher/OpenSession.h"
#include "tour/SwitcherPanelPicture.h"
#include "tour/TourContext.h"
#include "tour/TourSteps.h"

namespace velmor::tour {

namespace {


const TourStepRegistrar liveThumbnailsStep(330, QStringLiteral("live-thumbnails"), [](TourContext& tour) {
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    sim::EventsBackend& keyboard = holdCommandOverMailHotKey(tour);

    keyboard.keyDown(events::key::k1);
    tour.environment().runUntilIdle();
    keyboard.keyUp(events::key::k1);
    tour.environment().fastForwardBy(3.0); // the stages end and the live refresh starts
    if (!s.switcherWindow() || !s.liveThumbnails().pacer()->isRunning() ||
        !saveSwitcherPanel(tour, s, QStringLiteral("live-thumbnails-before")))
        tour.fail();

    // The selected window shows other content; the next tick brings it to its card.
    const uint32_t selected = s.session().cards().at(size_t(s.session().selectedIndex())).windowID;
    tour.desktop().updateCaptureLook(selected, [](sim::CaptureLook& look) { look.renderVariant = 1; });
    tour.environment().fastForwardBy(1.0);
    if (!s.liveThumbnails().frames()->hasFrame(selected) ||
        !saveSwitcherPanel(tour, s, QStringLiteral("live-thumbnails-newer-frame")))
        tour.fail();

    keyboard.releaseModifiers(events::kCommandFlag);
    DockLaunchHotkeyManager::shared().registerAll({});
    tour.environment().fastForwardBy(1.0);
    tour.desktop().updateCaptureLook(selected, [](sim::CaptureLook& look) { look.renderVariant = 0; });
});

} // namespace

} // namespace velmor::tour
