// The settings page as the main view's overlay holds it (820 × 660): at its top, at its bottom, at
// the about card, at the look cards and at the window exclusion rules card, in Simplified Chinese,
// English and Arabic (right to left), light and dark, with the maker's service answering a newer
// version (1.3 over the installed 1.2) and the community QR code; first the community card alone
// while its code loads, after a failed fetch, and shown.

#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/FakeHttpTransport.h"
#include "platform/system/HttpTransport.h"
#include "services/AppInfoService.h"
#include "services/AppLanguage.h"
#include "services/LocalizationObserver.h"
#include "settings/AboutInfoColumn.h"
#include "settings/AboutUpdateRow.h"
#include "settings/ContactLinkRow.h"
#include "settings/ContactSection.h"
#include "settings/CommunitySection.h"
#include "settings/IgnoredAppsPickerFlag.h"
#include "settings/NameStyleSection.h"
#include "settings/PanelSection.h"
#include "settings/SettingsPlainButton.h"
#include "settings/SettingsView.h"
#include "settings/WindowExclusionRulesSection.h"
#include "tour/TourContext.h"
#include "tour/TourSteps.h"
#include "ui-kit/PreferencePageBackground.h"
#include "ui-kit/ViewAppearance.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPainter>
#include <QVBoxLayout>

namespace velmor::tour {

namespace {

// A picture in the manner of a QR code (finder squares in three corners, scattered modules), made
// up for the tour: it encodes nothing.
QImage madeUpCode()
{
    constexpr int kModules = 29;
    QImage image(kModules + 2, kModules + 2, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    uint32_t seed = 0x5eed;
    for (int y = 0; y < kModules; ++y)
        for (int x = 0; x < kModules; ++x) {
            seed = seed * 1103515245u + 12345u;
            if ((seed >> 16) & 1) painter.fillRect(x + 1, y + 1, 1, 1, Qt::black);
        }
    for (QPoint corner : {QPoint(1, 1), QPoint(kModules - 6, 1), QPoint(1, kModules - 6)}) {
        painter.fillRect(QRect(corner - QPoint(1, 1), QSize(9, 9)) & QRect(0, 0, kModules + 2, kModules + 2), Qt::white);
        painter.fillRect(QRect(corner, QSize(7, 7)), Qt::black);
        painter.fillRect(QRect(corner + QPoint(1, 1), QSize(5, 5)), Qt::white);
        painter.fillRect(QRect(corner + QPoint(2, 2), QSize(3, 3)), Qt::black);
    }
    return image;
}

QByteArray madeUpCodeAnswer()
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    madeUpCode().save(&buffer, "PNG");
    return R"({"code":0,"data":{"groupQrcode":"data:image/png;base64,)" + png.toBase64() + R"("}})";
}

void settleLayouts()
{
    for (int level = 0; level < 6; ++level) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// The community card alone at the column width over the page's backdrop.
class CommunityCardPicture : public QWidget {
public:
    CommunityCardPicture()
    {
        setAttribute(Qt::WA_DontShowOnScreen);
        backdrop = new PreferencePageBackground(this);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 20, 20, 20);
        card = new CommunitySection;
        card->setFixedWidth(SettingsView::columnWidth(SettingsView::kHostWidth));
        column->addWidget(card);
    }
    void settle()
    {
        settleLayouts();
        layout()->activate();
        resize(layout()->sizeHint());
        backdrop->setGeometry(rect());
        backdrop->lower();
    }
    CommunitySection* card;

private:
    PreferencePageBackground* backdrop;
};

const TourStepRegistrar settingsPageStep(720, QStringLiteral("settings-page"), [](TourContext& tour) {
    sim::FakeHttpTransport transport;
    system::HttpTransport* previous = system::installHttpTransport(&transport);
    const AppLanguage languageBefore = currentAppLanguage();
    tour.desktop().setOwnVersion(QStringLiteral("1.2"), QStringLiteral("12"));
    transport.answer(QString::fromLatin1(AppInfoService::kVersionPath),
                     {200, R"({"code":0,"data":{"appCode":"velmor","appVersion":"1.3"}})", 0.4, false});
    transport.answer(QString::fromLatin1(AppInfoService::kGroupQRCodePath), {200, madeUpCodeAnswer(), 0.6, false});

    // The community card first, while the service has answered nothing yet.
    {
        transport.answer(QString::fromLatin1(AppInfoService::kGroupQRCodePath), {200, {}, 0, true});
        CommunityCardPicture picture;
        picture.show();
        SettingsView::cardDidAppear(*picture.card);
        tour.environment().runUntilIdle();
        picture.settle();
        tour.saveScreenshot(picture, QStringLiteral("settings-page-qr-loading"));
        transport.answer(QString::fromLatin1(AppInfoService::kGroupQRCodePath), {500, {}, 0, false});
        picture.card->refresh();
        tour.environment().fastForwardBy(0.5);
        picture.settle();
        tour.saveScreenshot(picture, QStringLiteral("settings-page-qr-failed"));
        transport.answer(QString::fromLatin1(AppInfoService::kGroupQRCodePath), {200, madeUpCodeAnswer(), 0.1, false});
        picture.card->refresh();
        tour.environment().fastForwardBy(1.0);
        picture.settle();
        tour.saveScreenshot(picture, QStringLiteral("settings-page-qr-shown"));
    }

    tour.useShippedTranslations();
    const std::pair<AppLanguage, const char*> languages[] = {
        {AppLanguage::zhHans, "zh-Hans"}, {AppLanguage::en, "en"}, {AppLanguage::ar, "ar"}};
    for (const auto& [language, code] : languages) {
        LocalizationObserver::setLanguage(language);
        tour.environment().runUntilIdle();
        for (screens::Appearance appearance : {screens::Appearance::light, screens::Appearance::dark}) {
            SettingsView page(std::make_unique<IgnoredAppsPickerFlag>());
            page.setAttribute(Qt::WA_DontShowOnScreen);
            page.setLayoutDirection(isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
            setForcedAppearance(page, appearance);
            page.show();
            page.didAppear();
            tour.environment().fastForwardBy(1.0);
            settleLayouts();
            page.layOut();
            const QString name = QStringLiteral("settings-page-%1-%2").arg(QLatin1String(code), screens::rawValue(appearance));
            page.scrollTo(0);
            tour.saveScreenshot(page, name + QStringLiteral("-top"));
            page.scrollTo(page.maxScrollOffset());
            tour.saveScreenshot(page, name + QStringLiteral("-bottom"));
            page.scrollTo(page.contentFrameOf(*page.card<ContactSection>()).top() - SettingsView::kFeatherWidth);
            tour.saveScreenshot(page, name + QStringLiteral("-about"));
            // A desktop that opens no link: the website row and the download button say so.
            {
                const int refusing = tour.desktop().faults().add({.service = QStringLiteral("workspace"),
                                                                  .call = QStringLiteral("openURL"),
                                                                  .answer = sim::FaultAnswer::of(platform::Value(false))});
                AboutInfoColumn& about = *page.card<ContactSection>()->column();
                about.websiteRow()->open();
                if (SettingsPlainButton* download = about.updateRow()->actionButton()) download->click();
                settleLayouts();
                tour.saveScreenshot(page, name + QStringLiteral("-about-link-failed"));
                tour.desktop().faults().remove(refusing);
                about.websiteRow()->open();
                if (SettingsPlainButton* download = about.updateRow()->actionButton()) download->click();
            }
            // The switcher's look: the names-and-icons card, then the panel card to its end.
            page.scrollTo(page.contentFrameOf(*page.card<NameStyleSection>()).top() - SettingsView::kFeatherWidth);
            tour.saveScreenshot(page, name + QStringLiteral("-names"));
            const QRectF panel = page.contentFrameOf(*page.card<PanelSection>());
            page.scrollTo(panel.top() - SettingsView::kFeatherWidth);
            tour.saveScreenshot(page, name + QStringLiteral("-panel"));
            page.scrollTo(panel.bottom() + SettingsView::kFeatherWidth - page.height());
            tour.saveScreenshot(page, name + QStringLiteral("-panel-end"));
            // The window exclusion rules card.
            page.scrollTo(page.contentFrameOf(*page.card<WindowExclusionRulesSection>()).top() - SettingsView::kFeatherWidth);
            tour.saveScreenshot(page, name + QStringLiteral("-rules"));
        }
    }

    LocalizationObserver::setLanguage(languageBefore);
    tour.environment().runUntilIdle();
    system::installHttpTransport(previous);
});

} // namespace

} // namespace velmor::tour
