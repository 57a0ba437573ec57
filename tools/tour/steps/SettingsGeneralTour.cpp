// The general, permission, language, advanced and ignored-apps cards as the settings page's two
// columns place them, in the light and the dark appearance: Accessibility granted and Screen
// Recording not, the login switch refused by the system (and back off), and two ignored apps below
// our own locked one.

#include "platform/sim/Desktop.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "services/SwitcherSettings.h"
#include "settings/AdvancedSection.h"
#include "settings/GeneralSection.h"
#include "settings/GlobalIgnoredAppsSection.h"
#include "settings/IgnoredAppsPickerFlag.h"
#include "settings/LanguageSection.h"
#include "settings/PermissionManagementSection.h"
#include "settings/SettingsSwitch.h"
#include "tour/TourContext.h"
#include "tour/TourSteps.h"
#include "ui-kit/PreferencePageBackground.h"
#include "ui-kit/ViewAppearance.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmor::tour {

namespace {

// The page's two columns (379 pt each, 18 apart) with the cards of the general settings.
class GeneralSettingsColumns : public QWidget {
public:
    explicit GeneralSettingsColumns(IgnoredAppsPicker& picker)
    {
        setAttribute(Qt::WA_DontShowOnScreen);
        // The backdrop is a child outside the layout, so nothing sizes it until settle() does.
        backdrop = new PreferencePageBackground(this);
        auto* columns = new QHBoxLayout(this);
        columns->setContentsMargins(22, 20, 22, 20);
        columns->setSpacing(18);
        auto* left = new QVBoxLayout;
        left->setSpacing(18);
        // Kept as a member because the step has to reach this card's login switch; the other cards
        // are only placed.
        general = new GeneralSection;
        // The casts give the braced list one element type, without which the range-for could not
        // deduce it. The list order is the order from top to bottom.
        for (PreferenceCard* card : {static_cast<PreferenceCard*>(new LanguageSection),
                                     static_cast<PreferenceCard*>(new PermissionManagementSection),
                                     static_cast<PreferenceCard*>(general), static_cast<PreferenceCard*>(new AdvancedSection)}) {
            card->setFixedWidth(379);
            left->addWidget(card);
        }
        // The stretch takes the spare height when the other column is taller, so the cards stay
        // packed at the top.
        left->addStretch(1);
        auto* right = new QVBoxLayout;
        auto* ignored = new GlobalIgnoredAppsSection(picker);
        ignored->setFixedWidth(379);
        right->addWidget(ignored);
        right->addStretch(1);
        columns->addLayout(left);
        columns->addLayout(right);
        // The width is the sum of the parts: 22 + 379 + 18 + 379 + 22 = 820. The height is
        // provisional, as settle() replaces it.
        resize(820, 1000);
    }

    void settle()
    {
        // Handling a layout request can post another one for an enclosing widget, hence the
        // repeated rounds. The filter leaves other kinds of posted events in the queue.
        for (int level = 0; level < 6; ++level) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        layout()->activate();
        // The width stays and the height follows the taller column. This has to come before the
        // backdrop takes rect(), or it would cover the old size.
        resize(width(), layout()->sizeHint().height());
        backdrop->setGeometry(rect());
        backdrop->lower();
    }

    GeneralSection* general;

private:
    PreferencePageBackground* backdrop;
};

const TourStepRegistrar settingsGeneralStep(705, QStringLiteral("settings-general"), [](TourContext& tour) {
    sim::Desktop& desktop = tour.desktop();
    desktop.setTrusted(true);
    desktop.setScreenRecording(false);
    desktop.setLoginItemStatus(system::LoginItemStatus::notRegistered);
    // Read before the demo list overwrites it, so that the last line can put it back.
    const std::vector<GlobalIgnoredApp> before = SwitcherSettings::storedGlobalIgnoredApps();
    SwitcherSettings::saveGlobalIgnoredApps({{QStringLiteral("Mail"), QStringLiteral("com.apple.mail"),
                                              QStringLiteral("/System/Applications/Mail.app")},
                                             {QStringLiteral("Notes"), QStringLiteral("com.apple.Notes"),
                                              QStringLiteral("/System/Applications/Notes.app")}});
    // In place before the loop, because the light pass, which runs first, makes the only click on
    // the login switch.
    desktop.faults().add({.service = QStringLiteral("system"), .call = QStringLiteral("registerLoginItem"),
                          .answer = sim::FaultAnswer::of(platform::Value(QStringLiteral("Operation not permitted"))),
                          .once = true});
    for (screens::Appearance appearance : {screens::Appearance::light, screens::Appearance::dark}) {
        // Declared before the page, which receives it by reference, and so destroyed after it.
        IgnoredAppsPickerFlag picker;
        GeneralSettingsColumns page(picker);
        setForcedAppearance(page, appearance);
        page.show();
        tour.environment().runUntilIdle();
        if (appearance == screens::Appearance::light) page.general->loginSwitch()->click();
        // Work queued by the click runs here, before settle() measures the height and the picture
        // is taken.
        tour.environment().runUntilIdle();
        page.settle();
        tour.saveScreenshot(page, QStringLiteral("settings-general-%1").arg(screens::rawValue(appearance)));
    }
    SwitcherSettings::saveGlobalIgnoredApps(before);
});

} // namespace

} // namespace velmor::tour
