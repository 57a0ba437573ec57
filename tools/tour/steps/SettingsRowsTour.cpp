// The first settings cards as the settings page's two columns show them: the animation card on
// the left and the thumbnails card on the right, fresh and with "none" chosen for the close effect
// and the refresh scope (their dependent rows gone), a help bubble open over its row; in the light
// and the dark appearance, in Simplified Chinese and in English.

#include "platform/defaults/Defaults.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "services/AppLanguage.h"
#include "services/LocalizationObserver.h"
#include "settings/AnimationSection.h"
#include "settings/CloseEffectRows.h"
#include "settings/SettingsHelpButton.h"
#include "settings/SettingsHelpPopover.h"
#include "settings/SettingsRowTitle.h"
#include "settings/SettingsChoiceRow.h"
#include "settings/SettingsPopUpButton.h"
#include "settings/ThumbnailRefreshRows.h"
#include "settings/ThumbnailSection.h"
#include "tour/SettingsTourPage.h"
#include "tour/TourContext.h"
#include "tour/TourSteps.h"
#include "ui-kit/PreferencePageBackground.h"
#include "ui-kit/ViewAppearance.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace velmor::tour {

namespace {

// The two columns of the page (379 pt each, 18 apart, 22 from the edges) over its backdrop.
class TwoColumns : public QWidget {
public:
    TwoColumns()
    {
        setAttribute(Qt::WA_DontShowOnScreen);
        backdrop = new PreferencePageBackground(this);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(22, 20, 22, 20);
        row->setSpacing(18);
        animation = new AnimationSection;
        thumbnails = new ThumbnailSection;
        for (PreferenceCard* card : {static_cast<PreferenceCard*>(animation), static_cast<PreferenceCard*>(thumbnails)}) {
            card->setFixedWidth(379);
            row->addWidget(card, 0, Qt::AlignTop);
        }
        resize(820, 660);
    }

    // The page with the open help bubble drawn where it stands on screen.
    QImage picture(SettingsHelpButton* open)
    {
        backdrop->setGeometry(rect());
        backdrop->lower();
        settleSettingsLayout(*this);
        QImage image(size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        if (open && open->popover()) {
            SettingsHelpPopover& bubble = *open->popover();
            QPainter painter(&image);
            bubble.render(&painter, mapFromGlobal(bubble.geometry().topLeft()), QRegion(), QWidget::DrawChildren);
        }
        return image;
    }

    AnimationSection* animation;
    ThumbnailSection* thumbnails;

private:
    PreferencePageBackground* backdrop;
};

const TourStepRegistrar settingsRowsStep(700, QStringLiteral("settings-rows"), [](TourContext& tour) {
    tour.useShippedTranslations();
    const AppLanguage language = LocalizationObserver::shared().language();
    const QStringList keys = {CloseEffectRows::kEffectKey, ThumbnailRefreshRows::kRefreshKey};
    for (AppLanguage shown : {AppLanguage::zhHans, AppLanguage::en}) {
        LocalizationObserver::setLanguage(shown);
        for (screens::Appearance appearance : {screens::Appearance::light, screens::Appearance::dark}) {
            for (const QString& key : keys) defaults::remove(key);
            TwoColumns page;
            setForcedAppearance(page, appearance);
            page.show();
            tour.environment().runUntilIdle();
            const QImage fresh = page.picture(nullptr);

            page.animation->closeEffectRows()->rowAt(0)->picker()->choose(QStringLiteral("none"));
            page.thumbnails->refreshRows()->scopeRow()->picker()->choose(QStringLiteral("none"));
            SettingsHelpButton* help = page.thumbnails->refreshRows()->scopeRow()->rowTitle()->helpButton();
            help->click();
            tour.environment().runUntilIdle();
            const QImage chosen = page.picture(help);
            help->setShowHelp(false);
            saveStacked(tour, fresh, chosen,
                 QStringLiteral("settings-rows-%1-%2").arg(rawValue(shown), screens::rawValue(appearance)));
        }
    }
    for (const QString& key : keys) defaults::remove(key);
    LocalizationObserver::setLanguage(language);
});

} // namespace

} // namespace velmor::tour
