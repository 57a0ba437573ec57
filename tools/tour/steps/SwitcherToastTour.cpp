// The switcher's toasts as the switcher builds them (its four refusals, the C key's two answers and
// the closes that failed after the panel went): in glass (on a light and on a dark system
// appearance, which the glass follows), and with the glass panel off in the dark and the light
// appearance.

#include "platform/defaults/Defaults.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/sim/Desktop.h"
#include "switcher/SwitcherToasts.h"
#include "toasts/HUDPanel.h"
#include "toasts/WindowManager.h"
#include "tour/ToastSheet.h"
#include "tour/TourContext.h"
#include "tour/TourSteps.h"

namespace velmor::tour {

namespace {

// The toasts, shown the switcher's way; their configurations as the window manager got them.
std::vector<HUDConfig> switcherToasts()
{
    std::vector<HUDConfig> shown;
    const int observer = WindowManager::addHUDObserver([&shown](const HUDPanel& panel, int) { shown.push_back(panel.config()); });
    SwitcherToasts::showCrossSpaceBlockedHUD();
    SwitcherToasts::showSkippedOtherSpaceWindowsHUD(3);
    SwitcherToasts::showNoOpenWindowsHUD();
    SwitcherToasts::showNoWindowsOnCurrentSpaceHUD();
    SwitcherToasts::showExclusionFeaturesCopiedHUD();
    SwitcherToasts::showNoCardToCaptureHUD();
    SwitcherToasts::showCloseFailuresHUD(2);
    WindowManager::removeHUDObserver(observer);
    return shown;
}

const TourStepRegistrar switcherToastsStep(160, QStringLiteral("switcher-toasts"), [](TourContext& tour) {
    const QString glassKey = QStringLiteral("switcher.glassPanelEnabled");
    struct Look {
        const char* name;
        bool glass;
        screens::Appearance appearance;
    };
    const Look looks[] = {
        {"glass-light", true, screens::Appearance::light},
        {"glass-dark", true, screens::Appearance::dark},
        {"dark", false, screens::Appearance::dark},
        {"light", false, screens::Appearance::light},
    };
    for (const Look& look : looks) {
        defaults::set(glassKey, platform::Value(look.glass));
        tour.desktop().setAppearance(look.appearance);
        const std::vector<HUDConfig> toasts = switcherToasts();
        if (toasts.size() != 7) {
            tour.fail();
            continue;
        }
        ToastSheet sheet(toasts);
        tour.saveScreenshot(sheet, QStringLiteral("switcher-toasts-") + QLatin1String(look.name));
    }
    // Leave the settings and the screen as they were for the steps that follow.
    defaults::remove(glassKey);
    tour.desktop().setAppearance(screens::Appearance::light);
    tour.environment().fastForwardBy(2.0);
});

} // namespace

} // namespace velmor::tour
