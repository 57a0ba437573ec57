// The window actions on the panel's cards as the user drives them: Mail's panel after its second
// window was minimized by the minimize key and its third put into full screen by the full-screen
// key, both cards showing their new state. Then the close key on cards in a row, in the dark and the
// light appearance: the first closed card's effect playing in place over the panel, the batch's
// ghosts leaving while the remaining cards glide into their slots, and a whole page of closed cards
// taken off once the panel turned to the next page.

#include "platform/defaults/Defaults.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/events/KeyCodes.h"
#include "platform/screens/Screens.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/EventsBackend.h"
#include "platform/sim/WindowRenderer.h"
#include "launcher/DockLaunchHotkeyManager.h"
#include "switcher-views/SwitcherCloseEffect.h"
#include "switcher-views/SwitcherCloseEffectToken.h"
#include "switcher-views/SwitcherPageLayout.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelReflow.h"
#include "switcher/PanelWindows.h"
#include "switcher/WindowActions.h"
#include "tour/SwitcherPanelPicture.h"
#include "tour/TourContext.h"
#include "tour/TourSteps.h"
#include "switcher/CloseBatch.h"
#include "switcher/PanelContent.h"

#include <functional>

namespace velmor::tour {

namespace {

constexpr uint32_t kDraftWindow = 1003;
// The app whose windows the closes take, its windows numbered from kFirstClosingWindow: Mail's
// own windows stay for the steps that follow.
constexpr int32_t kPostboxPid = 651;
constexpr uint32_t kFirstClosingWindow = 1500;
constexpr double kFrame = 1.0 / 60;
const QString kCloseSpeed = QStringLiteral("switcher.closeAnimationSpeed");

DockApp postbox()
{
    DockApp app;
    app.name = QStringLiteral("Postbox");
    app.bundleID = QStringLiteral("com.example.postbox");
    app.path = QStringLiteral("/Applications/Postbox.app");
    app.keyCode = events::key::k1;
    return app;
}

void selectWindow(AppWindowSwitcher& s, uint32_t wid)
{
    for (size_t i = 0; i < s.session().cards().size(); ++i)
        if (s.session().cards()[i].windowID == wid) s.session().select(int(i));
}

// Every card shows its window's picture, as the capture would give it.
void paintCards(AppWindowSwitcher& s)
{
    for (size_t i = 0; i < s.session().cards().size() && i < s.session().thumbnails().size(); ++i)
        s.session().thumbnailsForTesting()[i] = sim::WindowRenderer::render(s.session().cards()[i].windowID, QSize(448, 330));
}

// Runs the clock a frame at a time until `done` holds; false when it never does within `limit`.
bool runUntil(TourContext& tour, const std::function<bool()>& done, double limit)
{
    for (double t = 0; t < limit; t += kFrame) {
        if (done()) return true;
        tour.environment().fastForwardBy(kFrame);
    }
    return done();
}

// The closes of one appearance, on Postbox's panel held open by its hot key ⌘1 as the user holds it.
class CloseRun {
public:
    // The windows opened are numbered from `firstWindow`.
    CloseRun(TourContext& tour, bool dark, uint32_t firstWindow) : tour(tour), dark(dark), nextWindow(firstWindow) {}

    // `count` windows of Postbox, its panel open with the highlight on card `selected`.
    bool open(int count, int selected)
    {
        for (int i = 0; i < count; ++i) {
            tour.desktop().openWindow({.wid = nextWindow, .pid = kPostboxPid, .title = QStringLiteral("信件 %1").arg(i + 1),
                                       .frame = {180.0 + 12 * (i % 10), 90.0 + 10 * (i % 10), 720, 520},
                                       .spaces = {1}});
            opened.push_back(nextWindow++);
        }
        tour.environment().fastForwardBy(0.2);
        tour.desktop().activateApp(kPostboxPid);
        keyboard = &holdCommandOverHotKey(tour, postbox());
        keyboard->keyDown(events::key::k1);
        tour.environment().runUntilIdle();
        keyboard->keyUp(events::key::k1);
        tour.environment().fastForwardBy(0.5);
        if (!s.switcherWindow() || int(s.session().cards().size()) < count) return false;
        paintCards(s);
        s.session().select(selected);
        s.panelContent().reloadSwitcherContent(false);
        tour.environment().fastForwardBy(0.3);
        return true;
    }

    // The close key pressed `times` times, `gap` seconds apart: each press closes the highlighted
    // card and moves the highlight on.
    void pressClose(int times, double gap)
    {
        for (int i = 0; i < times; ++i) {
            if (i > 0) tour.environment().fastForwardBy(gap);
            keyboard->keyDown(events::key::kW);
            tour.environment().runUntilIdle();
            keyboard->keyUp(events::key::kW);
            tour.environment().runUntilIdle();
        }
    }

    bool save(const QString& name)
    {
        return saveSwitcherPanel(tour, s, name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light")), nullptr, dark);
    }

    // ⌘ released, the batch's end played out, the windows left over closed by hand.
    void finish()
    {
        if (keyboard) keyboard->releaseModifiers(events::kCommandFlag);
        tour.environment().fastForwardBy(1.5);
        for (uint32_t wid : opened)
            if (tour.desktop().window(wid)) tour.desktop().close(wid);
        tour.environment().fastForwardBy(0.5);
    }

    AppWindowSwitcher& s = AppWindowSwitcher::shared();

private:
    TourContext& tour;
    bool dark;
    sim::EventsBackend* keyboard = nullptr;
    uint32_t nextWindow;
    std::vector<uint32_t> opened;
};

// Two cards closed in a row: the first one's effect halfway through, then the ghosts of the two
// leaving while the other cards glide into their slots.
bool showCloseBatch(TourContext& tour, bool dark)
{
    CloseRun run(tour, dark, kFirstClosingWindow + (dark ? 0 : 100));
    AppWindowSwitcher& s = run.s;
    bool ok = run.open(7, 1);
    if (ok) {
        run.pressClose(2, 0.15);
        const auto playing = [] {
            const auto& running = SwitcherCloseEffect::runningTokens();
            return !running.empty() && running.front()->animationStarted;
        };
        ok = runUntil(tour, playing, 1.0);
        if (ok) {
            tour.environment().fastForwardBy(SwitcherCloseEffect::speedFromSettings().effectDuration() * 0.45);
            ok = !SwitcherCloseEffect::runningTokens().empty() && run.save(QStringLiteral("switcher-close-mid-effect"));
        }
        ok = ok && runUntil(tour, [&] { return s.closeBatch().state().isClosePhaseAReflowing; }, 4.0) && s.panelReflow().state().activeShrinkDuration;
        if (ok) {
            // The cascade starts card by card: a third of the way in, every card is on its way.
            tour.environment().fastForwardBy(*s.panelReflow().state().activeShrinkDuration / 3);
            ok = run.save(QStringLiteral("switcher-close-ghost-cascade"));
        }
    }
    run.finish();
    return ok;
}

// Every card of the first page closed in a row: the highlight moves to the second page, the panel
// turns to it and, once it has landed, takes the page of closed cards off and shows the page the
// highlight is on with its dots.
bool showPrunedPage(TourContext& tour, bool dark)
{
    CloseRun run(tour, dark, kFirstClosingWindow + (dark ? 0 : 100) + 10);
    AppWindowSwitcher& s = run.s;
    // Three pages of cards (twelve each at this size), so that two stay after the first is taken off.
    bool ok = run.open(25, 0);
    const SwitcherPageLayout pages = s.panelWindows().pageLayout();
    ok = ok && pages.pageCount >= 3 && pages.cardsPerPage > 0;
    if (ok) {
        const uint32_t first = s.session().cards().front().windowID;
        // Quick presses, and quick effects: each plays whole, and every frame of it costs.
        defaults::set(kCloseSpeed, platform::Value("fast"));
        run.pressClose(pages.cardsPerPage, 0.05);
        ok = s.closeBatch().state().closeBatchDidPageTurn &&
             runUntil(tour, [&] { return !s.closeBatch().state().isClosePageTurnInFlight && s.session().cards().front().windowID != first; }, 2.0);
        // The dots follow once the batch has landed.
        ok = ok && runUntil(tour, [&] { return !s.isCloseWorkInFlight(); }, 4.0);
        tour.environment().fastForwardBy(0.5);
        ok = ok && s.panelWindows().pageDotsWindow() && s.panelWindows().pageDotsCount() == 2 && run.save(QStringLiteral("switcher-close-pruned-page"));
    }
    run.finish();
    defaults::remove(kCloseSpeed);
    return ok;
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
    if (!s.switcherWindow() || s.session().cards().size() < 3) return tour.fail();
    paintCards(s);

    selectWindow(s, 1002);
    s.windowActions().minimizeSelectedWindow();
    tour.environment().fastForwardBy(1.5);
    selectWindow(s, kDraftWindow);
    s.windowActions().toggleFullScreenSelectedWindow();
    tour.environment().fastForwardBy(1.5);
    s.panelContent().reloadSwitcherContent(false);
    tour.environment().fastForwardBy(0.3);
    if (!saveSwitcherPanel(tour, s, QStringLiteral("switcher-panel-window-actions"))) tour.fail();

    keyboard.releaseModifiers(events::kCommandFlag);
    tour.environment().fastForwardBy(1.0);
    desktop.exitFullScreen(kDraftWindow).restore(1002);
    tour.environment().fastForwardBy(1.0);
    desktop.close(kDraftWindow).switchSpace(1).activateApp(501);
    tour.environment().fastForwardBy(1.0);

    desktop.launchApp({.pid = kPostboxPid, .bundleId = postbox().bundleID, .name = postbox().name});
    for (bool dark : {true, false}) {
        desktop.setAppearance(dark ? screens::Appearance::dark : screens::Appearance::light);
        if (!showCloseBatch(tour, dark) || !showPrunedPage(tour, dark)) tour.fail();
    }
    desktop.setAppearance(screens::Appearance::light);
    desktop.terminateApp(kPostboxPid).switchSpace(1).activateApp(501);
    DockLaunchHotkeyManager::shared().registerAll({});
    tour.environment().fastForwardBy(1.0);
});

} // namespace

} // namespace velmor::tour
