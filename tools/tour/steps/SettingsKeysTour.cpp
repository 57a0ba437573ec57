// The recorded-key cards as the settings page's right column shows them: the action-keys card
// fresh beside the split quick-key card switched off; then the action-keys card with the reverse
// row recording and the close row refusing a key one of our hot keys holds, beside the split card
// switched on with a key recorded for the left half. In the light and the dark appearance.

#include "launcher/DockLaunchHotkeyManager.h"
#include "launcher/GlobalHotkeyRegistry.h"
#include "platform/defaults/Defaults.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/EventsBackend.h"
#include "settings/ActionKeySection.h"
#include "settings/SplitQuickKeySection.h"
#include "settings/SwitcherActionKeyRow.h"
#include "settings/SwitcherActionKeyRows.h"
#include "settings/SwitcherSplitQuickKeyRow.h"
#include "settings/SwitcherSplitQuickKeyRows.h"
#include "split/SwitcherSplitQuickKey.h"
#include "tour/TourContext.h"
#include "tour/TourSteps.h"
#include "ui-kit/HotkeyRecordField.h"
#include "ui-kit/PreferencePageBackground.h"
#include "ui-kit/ViewAppearance.h"

#include <QCoreApplication>
#include <QHBoxLayout>

namespace velmor::tour {

namespace {

// The two cards side by side at the column width over the page's backdrop.
class KeyCards : public QWidget {
public:
    KeyCards()
    {
        setAttribute(Qt::WA_DontShowOnScreen);
        backdrop = new PreferencePageBackground(this);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(22, 20, 22, 20);
        row->setSpacing(18);
        actions = new ActionKeySection;
        split = new SplitQuickKeySection;
        for (PreferenceCard* card : {static_cast<PreferenceCard*>(actions), static_cast<PreferenceCard*>(split)}) {
            card->setFixedWidth(379);
            row->addWidget(card, 0, Qt::AlignTop);
        }
    }

    void settle(TourContext& tour)
    {
        tour.environment().runUntilIdle();
        for (int level = 0; level < 6; ++level) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        layout()->activate();
        adjustSize();
        backdrop->setGeometry(rect());
        backdrop->lower();
    }

    ActionKeySection* actions;
    SplitQuickKeySection* split;

private:
    PreferencePageBackground* backdrop;
};

void forgetKeys()
{
    for (SwitcherActionKey key : allSwitcherActionKeys()) {
        defaults::remove(keyCodeDefaultsKey(key));
        defaults::remove(modifiersDefaultsKey(key));
    }
    for (SwitcherSplitQuickKey key : allSwitcherSplitQuickKeys()) {
        defaults::remove(keyCodeDefaultsKey(key));
        defaults::remove(modifiersDefaultsKey(key));
    }
    defaults::remove(QStringLiteral("switcherSplitQuickKey.enabled"));
}

const TourStepRegistrar settingsKeysStep(705, QStringLiteral("settings-keys"), [](TourContext& tour) {
    tour.desktop().activateSelf();
    for (screens::Appearance appearance : {screens::Appearance::light, screens::Appearance::dark}) {
        forgetKeys();
        const QString suffix = screens::rawValue(appearance);
        {
            KeyCards page;
            setForcedAppearance(page, appearance);
            page.show();
            page.settle(tour);
            tour.saveScreenshot(page, QStringLiteral("settings-keys-fresh-%1").arg(suffix));
        }
        KeyCards page;
        setForcedAppearance(page, appearance);
        page.show();
        page.settle(tour);
        // A key one of the launcher apps holds, pressed into the close row.
        GlobalHotkeyRegistry& registry = GlobalHotkeyRegistry::shared();
        const auto taken = registry.registerHotkey(events::key::k1, DockLaunchHotkeyManager::carbonModifiers(events::kOptionFlag),
                                                   QStringLiteral("app.com.example.mail"), {}, [](bool) {});
        HotkeyRecordField& close = *page.actions->actionRows()->row(SwitcherActionKey::close)->field();
        close.toggle(); // a click on its prompt
        tour.desktop().events().pressKey({events::key::k1, events::kOptionFlag});
        page.settle(tour);
        page.actions->actionRows()->row(SwitcherActionKey::reverse)->field()->toggle();
        defaults::set(QStringLiteral("switcherSplitQuickKey.enabled"), platform::Value(true));
        velmor::save(events::key::k1, events::kControlFlag, SwitcherSplitQuickKey::left);
        page.settle(tour);
        tour.saveScreenshot(page, QStringLiteral("settings-keys-recording-%1").arg(suffix));
        close.stop();
        page.actions->actionRows()->row(SwitcherActionKey::reverse)->field()->stop();
        registry.unregister(taken);
        page.settle(tour);
    }
    forgetKeys();
});

} // namespace

} // namespace velmor::tour
