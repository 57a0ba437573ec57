// The switcher panel as a session shows it once it has faded in: one, seven and sixteen cards (the
// page dots under it), floating titles, and seven cards with the glass on and off on a light and a
// dark desktop. Each picture is the panel and its dots over a plain desktop backdrop.

#include "platform/defaults/Defaults.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/screens/Screens.h"
#include "platform/sim/Desktop.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher/AppWindowSwitcher.h"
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
};

const TourStepRegistrar switcherPanelStep(300, QStringLiteral("switcher-panel"), [](TourContext& tour) {
    const Picture pictures[] = {
        {"switcher-panel-1-card", 1, 0, true, true, false},
        {"switcher-panel-7-cards", 7, 2, true, true, false},
        {"switcher-panel-16-cards-dots", 16, 5, true, true, false},
        {"switcher-panel-float-titles", 7, 2, true, true, true},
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
        s.currentWindows = demoCards(picture.cards);
        s.currentThumbnails.clear();
        for (int i = 0; i < picture.cards; ++i) s.currentThumbnails.emplace_back(demoThumbnail(i));
        s.currentIndex = picture.selected;
        s.showSwitcherPanel();
        tour.environment().fastForwardBy(1.0);
        if (!s.switcherWindow || (picture.cards > 15) != bool(s.pageDotsWindow)) {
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
    s.currentWindows.clear();
    s.currentThumbnails.clear();
    s.currentIndex = 0;
    tour.desktop().setAppearance(screens::Appearance::light);
    tour.environment().fastForwardBy(1.0);
});

} // namespace

} // namespace velmor::tour
