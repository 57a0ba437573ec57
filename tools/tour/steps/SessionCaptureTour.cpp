// A session's pictures on the demo world with twenty Mail windows: Mail's hot key ⌘1 opens the
// panel with blank cards, its capture stages fill the visible page fast and bring it to the chosen
// quality while the other page is captured behind it; letting go of Command ends the session, and
// the next press opens with the pictures the cache kept.

#include "launcher/DockLaunchHotkeyManager.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/events/KeyCodes.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/EventsBackend.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/OpenSession.h"
#include "tour/SwitcherPanelPicture.h"
#include "tour/TourContext.h"
#include "tour/TourSteps.h"

namespace velmor::tour {

namespace {

constexpr int32_t kMailPid = 501;
// The demo world's two Mail windows and these make twenty.
constexpr uint32_t kFirstExtraWindow = 1003;
constexpr uint32_t kLastExtraWindow = 1020;

void pressMailKey(TourContext& tour)
{
    tour.desktop().events().keyDown(events::key::k1);
    tour.environment().runUntilIdle();
    tour.desktop().events().keyUp(events::key::k1);
    tour.environment().runUntilIdle();
}

// Window pictures taken so far, by either capture path.
int captureCount(TourContext& tour)
{
    return tour.desktop().recorder().count(QStringLiteral("windowserver"), QStringLiteral("hwCaptureWindowList")) +
           tour.desktop().recorder().count(QStringLiteral("capture"), QStringLiteral("captureImage"));
}


const TourStepRegistrar sessionCaptureStep(320, QStringLiteral("session-capture"), [](TourContext& tour) {
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    for (uint32_t wid = kFirstExtraWindow; wid <= kLastExtraWindow; ++wid) {
        const double offset = 14.0 * (wid - kFirstExtraWindow);
        tour.desktop().openWindow({.wid = wid, .pid = kMailPid,
                                   .title = QStringLiteral("邮件 %1").arg(wid - kFirstExtraWindow + 1),
                                   .frame = {60 + offset, 40 + offset, 900, 620}, .spaces = {1}});
    }
    sim::EventsBackend& keyboard = holdCommandOverMailHotKey(tour);

    // A cold cache: the stages run to their end (fast pass, upgrade, idle pass, off-page preload).
    pressMailKey(tour);
    tour.environment().fastForwardBy(3.0);
    if (s.session().cards().size() != 20 || !saveSwitcherPanel(tour, s, QStringLiteral("session-capture-stages-done")))
        tour.fail();

    keyboard.releaseModifiers(events::kCommandFlag);
    tour.environment().fastForwardBy(1.0);
    if (s.switcherWindow()) tour.fail();

    // The next session's cards show the cache's pictures as the panel appears, before any capture.
    keyboard.pressModifiers(events::kCommandFlag);
    const int capturesBefore = captureCount(tour);
    pressMailKey(tour);
    tour.environment().fastForwardBy(0.3);
    if (captureCount(tour) != capturesBefore ||
        !saveSwitcherPanel(tour, s, QStringLiteral("session-capture-next-open-cached")))
        tour.fail();

    keyboard.releaseModifiers(events::kCommandFlag);
    DockLaunchHotkeyManager::shared().registerAll({});
    tour.environment().fastForwardBy(1.0);
    for (uint32_t wid = kFirstExtraWindow; wid <= kLastExtraWindow; ++wid) tour.desktop().close(wid);
    tour.environment().fastForwardBy(1.0);
});

} // namespace

} // namespace velmor::tour
