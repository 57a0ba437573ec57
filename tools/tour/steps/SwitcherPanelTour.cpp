// The switcher panel as a session shows it once it has faded in: one, seven and sixteen cards (the
// page dots under it), floating titles with their bubble (material in dark and light, glass on OS 26),
// and seven cards with the glass on and off on a light and a dark desktop. Each picture is the panel,
// its dots and its bubble over a plain desktop backdrop.

#include "model/AXWindowInfo.h"
#include "platform/defaults/Defaults.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/screens/Screens.h"
#include "platform/sim/Desktop.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher-views/WindowSwitcherHostingView.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelContent.h"
#include "switcher/PanelReflow.h"
#include "switcher/PanelWindows.h"
#include "tour/SwitcherPanelPicture.h"
#include "tour/TourContext.h"
#include "tour/TourSteps.h"

#include <QLabel>

namespace velmor::tour {

namespace {

struct Picture {
    const char* name;
    int cards;
    int selected;
    bool glass;
    bool dark;
    bool floatTitles;
    int os = 15;
};

const TourStepRegistrar switcherPanelStep(300, QStringLiteral("switcher-panel"), [](TourContext& tour) {
    const Picture pictures[] = {
        {"switcher-panel-1-card", 1, 0, true, true, false},
        {"switcher-panel-7-cards", 7, 2, true, true, false},
        {"switcher-panel-16-cards-dots", 16, 5, true, true, false},
        {"switcher-panel-float-titles", 7, 2, true, true, true},
        {"switcher-panel-float-titles-light", 7, 6, true, false, true},
        {"switcher-panel-float-glass-dark", 7, 2, true, true, true, 26},
        {"switcher-panel-float-glass-light", 7, 0, true, false, true, 26},
        {"switcher-panel-glass-light", 7, 1, true, false, false},
        {"switcher-panel-plain-dark", 7, 1, false, true, false},
        {"switcher-panel-plain-light", 7, 1, false, false, false},
    };
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    const QString glassKey = QStringLiteral("switcher.glassPanelEnabled");
    const QString styleKey = QStringLiteral("switcher.titleStyle");
    for (const Picture& picture : pictures) {
        defaults::set(glassKey, platform::Value(picture.glass));
        if (picture.floatTitles) defaults::set(styleKey, platform::Value("float"));
        tour.desktop().setAppearance(picture.dark ? screens::Appearance::dark : screens::Appearance::light);
        tour.desktop().setOsVersion(picture.os);
        s.session().cardsForTesting() = demoCards(picture.cards);
        s.session().thumbnailsForTesting().clear();
        for (int i = 0; i < picture.cards; ++i) s.session().thumbnailsForTesting().emplace_back(demoThumbnail(i));
        s.session().select(picture.selected);
        s.panelWindows().showSwitcherPanel();
        tour.environment().fastForwardBy(1.0);
        if (!s.switcherWindow() || (picture.cards > 15) != bool(s.panelWindows().pageDotsWindow())) {
            tour.fail();
            s.closeSwitcher([] {});
            continue;
        }
        QLabel sheet;
        sheet.setPixmap(QPixmap::fromImage(switcherPanelPicture(s, picture.dark)));
        sheet.resize(sheet.pixmap().size());
        tour.saveScreenshot(sheet, QString::fromLatin1(picture.name));
        s.closeSwitcher([] {});
        defaults::remove(styleKey);
    }
    // Leave the settings, the switcher and the screen as they were for the steps that follow.
    defaults::remove(glassKey);
    s.session().cardsForTesting().clear();
    s.session().thumbnailsForTesting().clear();
    s.session().select(0);
    tour.desktop().setAppearance(screens::Appearance::light);
    tour.desktop().setOsVersion(15, 5);
    tour.environment().fastForwardBy(1.0);
});

// ⌘Tab over three apps with windows on two Spaces: the all-apps panel in stacking order, the other
// Space's windows after the visible ones with their desktop number.
const TourStepRegistrar allAppsPanelStep(310, QStringLiteral("all-apps-panel"), [](TourContext& tour) {
    sim::Desktop& desktop = tour.desktop();
    const uint64_t here = desktop.currentSpace();
    const uint64_t there = 9011;
    desktop.addSpace({.id = there});
    struct App {
        int32_t pid;
        const char* bundle;
        const char* name;
        std::vector<std::pair<const char*, uint64_t>> windows;
    };
    const App apps[] = {
        {7101, "com.example.tour.mail", "Mail", {{"Inbox — Mail", here}, {"Drafts", there}}},
        {7102, "com.example.tour.notes", "Notes", {{"Shopping list", here}, {"Ideas", there}}},
        {7103, "com.example.tour.terminal", "Terminal", {{"zsh — 80×24", here}, {"Build log", there}}},
    };
    uint32_t wid = 7100;
    for (const App& app : apps) {
        desktop.launchApp({.pid = app.pid, .bundleId = QString::fromLatin1(app.bundle), .name = QString::fromLatin1(app.name)});
        for (const auto& [title, space] : app.windows)
            desktop.openWindow({.wid = ++wid, .pid = app.pid, .title = QString::fromUtf8(title), .spaces = {space}});
    }
    desktop.activateApp(7101);
    tour.environment().fastForwardBy(1.0);

    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    // ⌘ stays held while the picture is taken.
    desktop.setModifierFlags(0x100000);
    s.handleAllAppsHotkeyPressed(48, 0x100000);
    s.handleTriggerKeyUp(48);
    tour.environment().fastForwardBy(1.0);
    if (!s.switcherWindow() || !s.session().isGlobal()) {
        tour.fail();
    } else {
        s.session().thumbnailsForTesting().clear();
        for (size_t i = 0; i < s.session().cards().size(); ++i) s.session().thumbnailsForTesting().emplace_back(demoThumbnail(int(i)));
        s.panelContent().reloadSwitcherContent(false);
        tour.environment().fastForwardBy(1.0);
        QLabel sheet;
        sheet.setPixmap(QPixmap::fromImage(switcherPanelPicture(s, false)));
        sheet.resize(sheet.pixmap().size());
        tour.saveScreenshot(sheet, QStringLiteral("all-apps-panel"));
    }
    s.closeSwitcher();
    desktop.setModifierFlags(0);
    for (const App& app : apps) desktop.terminateApp(app.pid);
    tour.environment().fastForwardBy(6.0);
});

// The grid of a two-page panel: at rest, in the middle of a page slide and in the middle of a reflow
// after the first card closed, each on a dark and a light desktop.
const TourStepRegistrar switcherGridStep(301, QStringLiteral("switcher-grid"), [](TourContext& tour) {
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    const auto save = [&](const QString& name, bool dark) {
        QLabel sheet;
        sheet.setPixmap(QPixmap::fromImage(switcherPanelPicture(s, dark)));
        sheet.resize(sheet.pixmap().size());
        tour.saveScreenshot(sheet, name);
    };
    for (const bool dark : {true, false}) {
        const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        tour.desktop().setAppearance(dark ? screens::Appearance::dark : screens::Appearance::light);
        s.session().cardsForTesting() = demoCards(22);
        s.session().thumbnailsForTesting().clear();
        for (int i = 0; i < 22; ++i) s.session().thumbnailsForTesting().emplace_back(demoThumbnail(i));
        s.session().select(13);
        s.panelWindows().showSwitcherPanel();
        tour.environment().fastForwardBy(1.0);
        if (!s.switcherWindow() || !s.panelWindows().switcherHostingView() || s.panelWindows().switcherHostingView()->pageCount() != 2) {
            tour.fail();
            s.closeSwitcher([] {});
            continue;
        }
        save(QStringLiteral("switcher-grid-rest-") + scheme, dark);

        // Back onto the first page: a third of the way through the slide.
        s.session().select(2);
        s.session().setNavigatesForward(false);
        s.panelContent().reloadSwitcherContent(false);
        tour.environment().runUntilIdle();
        tour.environment().fastForwardBy(0.13);
        save(QStringLiteral("switcher-grid-mid-slide-") + scheme, dark);
        tour.environment().fastForwardBy(1.0);

        // The selected card closes: the nineteen cards behind it move forward one slot in a cascade,
        // 42 ms a card, the reflow lasting its base of 0.196 s plus the cascade's spread.
        std::vector<uint32_t> before;
        for (const AXWindowInfo& card : s.session().cards()) before.push_back(card.windowID);
        s.panelReflow().stateForTesting().selectionFollowsLayout = true;
        s.panelReflow().stateForTesting().shrinkStartWindowIDs = before;
        s.panelReflow().stateForTesting().activeShrinkDuration = 0.196 + 0.042 * 18;
        s.panelReflow().stateForTesting().activeCascadeStep = 0.042;
        s.session().cardsForTesting().erase(s.session().cardsForTesting().begin() + 2);
        s.session().thumbnailsForTesting().erase(s.session().thumbnailsForTesting().begin() + 2);
        s.panelContent().reloadSwitcherContent(false);
        tour.environment().runUntilIdle();
        tour.environment().fastForwardBy(0.25);
        save(QStringLiteral("switcher-grid-mid-reflow-") + scheme, dark);
        tour.environment().fastForwardBy(1.0);

        s.panelReflow().stateForTesting().selectionFollowsLayout = false;
        s.panelReflow().stateForTesting().shrinkStartWindowIDs.reset();
        s.panelReflow().stateForTesting().activeShrinkDuration.reset();
        s.panelReflow().stateForTesting().activeCascadeStep.reset();
        s.session().setNavigatesForward(true);
        s.closeSwitcher([] {});
    }
    s.session().cardsForTesting().clear();
    s.session().thumbnailsForTesting().clear();
    s.session().select(0);
    tour.desktop().setAppearance(screens::Appearance::light);
    tour.environment().fastForwardBy(1.0);
});

} // namespace

} // namespace velmor::tour
