// Inside a session: the panel halfway through the reflow after a window closed (the grid frozen at
// its old size, the panel shrinking from its top-left corner), the cards of an app hidden while
// its panel is up, and the hide key's dimmed cards of one of two apps.

#include "model/AXWindowInfo.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/screens/Screens.h"
#include "platform/sim/Desktop.h"
#include "platform/workspace/RunningApplication.h"
#include "platform/workspace/Workspace.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/LiveRefresh.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelContent.h"
#include "switcher/PanelReflow.h"
#include "switcher/PanelWindows.h"
#include "switcher/WindowActions.h"
#include "tour/SwitcherPanelPicture.h"
#include "tour/TourContext.h"
#include "tour/TourSteps.h"

#include <QLabel>

namespace velmor::tour {

namespace {

constexpr int32_t kPid = 611;
constexpr int32_t kOtherPid = 612;

const TourStepRegistrar switcherInsideStep(320, QStringLiteral("switcher-inside"), [](TourContext& tour) {
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    tour.desktop().launchApp(
        {.pid = kPid, .bundleId = QStringLiteral("com.example.inside"), .name = QStringLiteral("Pages")});
    tour.environment().fastForwardBy(0.1);
    const auto show = [&](int count, int selected) {
        s.session().cardsForTesting() = demoCards(count);
        for (AXWindowInfo& card : s.session().cardsForTesting()) card.owner.pid = kPid;
        s.session().thumbnailsForTesting().clear();
        for (int i = 0; i < count; ++i) s.session().thumbnailsForTesting().emplace_back(demoThumbnail(i));
        s.session().select(selected);
        s.panelWindows().showSwitcherPanel();
        tour.environment().fastForwardBy(1.0);
    };
    const auto save = [&](const char* name) {
        if (!s.switcherWindow()) return tour.fail();
        QLabel sheet;
        sheet.setPixmap(QPixmap::fromImage(switcherPanelPicture(s, true)));
        sheet.resize(sheet.pixmap().size());
        tour.saveScreenshot(sheet, QString::fromLatin1(name));
    };
    tour.desktop().setAppearance(screens::Appearance::dark);

    // Five cards in two rows; one closes and the panel shrinks to one row.
    show(5, 3);
    s.liveRefresh().removeClosedCard(102);
    if (!s.panelReflow().state().selectionFollowsLayout || !s.panelReflow().state().activeShrinkDuration) tour.fail();
    // The resize eases out: a sixth of its duration is about half of the height it loses.
    else tour.environment().fastForwardBy(*s.panelReflow().state().activeShrinkDuration / 6);
    save("switcher-panel-mid-reflow");
    tour.environment().fastForwardBy(1.0);
    s.closeSwitcher([] {});

    show(5, 1);
    if (const std::optional<workspace::RunningApplication> app = workspace::runningApplication(kPid))
        s.liveRefresh().handleAppHiddenStateChange(*app, true);
    if (s.session().cards().empty() || !s.session().cards()[0].isAppHidden) tour.fail();
    tour.environment().fastForwardBy(0.5);
    save("switcher-panel-hidden-app");
    s.closeSwitcher([] {});

    // The hide key on a card of one of two apps: that app's cards dim, the highlight moves on.
    tour.desktop().launchApp(
        {.pid = kOtherPid, .bundleId = QStringLiteral("com.example.inside.other"), .name = QStringLiteral("Numbers")});
    tour.environment().fastForwardBy(0.1);
    show(5, 0);
    for (size_t i = 3; i < s.session().cardsForTesting().size(); ++i) s.session().cardsForTesting()[i].owner.pid = kOtherPid;
    s.panelContent().reloadSwitcherContent(false);
    s.windowActions().toggleHideSelectedApp();
    if (!s.session().cards()[0].isAppHidden || s.session().selectedIndex() != 3) tour.fail();
    tour.environment().fastForwardBy(0.5);
    save("switcher-panel-hide-key");
    s.closeSwitcher([] {});
    tour.desktop().terminateApp(kOtherPid);

    s.session().cardsForTesting().clear();
    s.session().thumbnailsForTesting().clear();
    s.session().select(0);
    tour.desktop().terminateApp(kPid);
    tour.desktop().setAppearance(screens::Appearance::light);
    tour.environment().fastForwardBy(1.0);
});

} // namespace

} // namespace velmor::tour
