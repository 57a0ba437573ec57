/*
 * Makes the settings page, its cards and its sheets, gathers the texts they show and checks those
 * texts against the shipped languages. One table of views drives both passes: the first makes each
 * view and collects its texts with Han characters, the second looks for such texts again in
 * English and Arabic. Views from the first pass stay alive so that the cards can be reread, while
 * the page and sheets go through their make function again. Rules and drafts reach the views
 * through the store, so the entries that need them save them just before building.
 */
#include "services/AppLanguage.h"
#include "services/LocalizationObserver.h"
#include "services/SwitcherSettings.h"
#include "settings/ExclusionRecords.h"
#include "settings/IgnoredAppsPickerFlag.h"
#include "settings/LookCardFixture.h"
#include "settings/NameStyleSection.h"
#include "settings/PanelSection.h"
#include "settings/SettingsView.h"
#include "settings/WindowExclusionRuleEditor.h"
#include "settings/WindowExclusionRulesSection.h"
#include "support/ShippedTranslations.h"

#include <QCoreApplication>

#include <functional>

namespace velmor::test {
namespace {

using SettingsTranslationsTest = LookCardFixture;

// The attribute has to be set before show(), which would otherwise open a real window. Returning
// the view as a plain QWidget lets cards, sheets and the page share one vector that owns them.
template <class View>
std::unique_ptr<QWidget> shownAlone(std::unique_ptr<View> view)
{
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->show();
    return view;
}

// The settings page's, its cards' and sheets' texts, as the Simplified-Chinese interface shows them,
// are translated in every shipped language; in English and Arabic the cards, redrawn in place, and
// the page and the sheets, made anew, show none of them.
TEST_F(SettingsTranslationsTest, EverySettingsCardAndSheetTextIsTranslatedInEveryLanguage)
{
    installShippedTranslations();
    WindowExclusionRule rule;
    rule.id = QUuid::createUuid();
    rule.bundleID = QStringLiteral("com.apple.Safari");
    rule.appName = QStringLiteral("Safari");
    rule.titleText = QStringLiteral("Untitled");
    rule.width = 800;
    rule.windowLayer = 0;
    WindowExclusionRule empty;
    empty.id = QUuid::createUuid();
    const WindowExclusionDraft draft = draftWith(QStringLiteral("com.apple.Safari"), QStringLiteral("Safari"), {}, 900, 600, 0, 312);
    // Saving comes first because the sheet is handed nothing but a callback. The entry for the
    // empty sheet saves an empty list, since earlier entries have left a draft in the store.
    const auto withDrafts = [](std::vector<WindowExclusionDraft> drafts) {
        SwitcherSettings::saveExclusionDrafts(drafts);
        return shownAlone(std::make_unique<WindowExclusionDraftsSheet>([] {}));
    };
    struct View {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
        // A card follows a change of language in place; a sheet is made in the language of the moment.
        bool followsLanguage;
    };
    const View views[] = {
        {"panel card", [&] { return std::unique_ptr<QWidget>(shown<PanelSection>()); }, true},
        {"names card", [&] { return std::unique_ptr<QWidget>(shown<NameStyleSection>()); }, true},
        {"exclusion rules card with rows",
         [&] {
             SwitcherSettings::saveExclusionRules({rule, empty});
             SwitcherSettings::saveExclusionDrafts({draft});
             return std::unique_ptr<QWidget>(shown<WindowExclusionRulesSection>());
         },
         true},
        {"exclusion rule editor", [&] { return shownAlone(std::make_unique<WindowExclusionRuleEditor>(rule, [] {})); }, false},
        {"drafts sheet with a draft", [&] { return withDrafts({draft}); }, false},
        {"drafts sheet empty", [&] { return withDrafts({}); }, false},
        {"settings page",
         [&] {
             auto page = std::make_unique<SettingsView>(std::make_unique<IgnoredAppsPickerFlag>());
             page->setAttribute(Qt::WA_DontShowOnScreen);
             page->show();
             page->didAppear();
             env.advance(1.0);
             return std::unique_ptr<QWidget>(std::move(page));
         },
         false},
    };

    // One view is pushed for each table entry, in order, so made[i] belongs to views[i] in the
    // second pass.
    std::vector<std::unique_ptr<QWidget>> made;
    std::vector<std::pair<const char*, QString>> source;
    for (const View& view : views) {
        made.push_back(view.make());
        env.settle();
        for (const QString& text : interfaceTexts(*made.back()))
            if (hasHan(text)) source.emplace_back(view.name, text);
    }
    // Without a minimum, views that came up blank would leave nothing to check and the test would
    // pass.
    ASSERT_GT(source.size(), 100u);

    expectTranslatedInEveryLanguage(source);
    for (AppLanguage language : {AppLanguage::en, AppLanguage::ar}) {
        SCOPED_TRACE(rawValue(language).toStdString());
        LocalizationObserver::setLanguage(language);
        // deleteLater() only takes effect once its event is delivered. Until then replaced rows
        // could still be found among a card's children, along with their Chinese texts.
        env.settle();
        // The rows drawn in the language before are gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (size_t i = 0; i < std::size(views); ++i) {
            SCOPED_TRACE(views[i].name);
            // Null means the card from the first pass is reread. Other views are built here, after
            // the language was set, and live only for this round.
            const std::unique_ptr<QWidget> fresh = views[i].followsLanguage ? nullptr : views[i].make();
            env.settle();
            for (const QString& text : interfaceTexts(fresh ? *fresh : *made[i])) EXPECT_FALSE(hasHan(text)) << text.toStdString();
        }
    }
    // The language is shared by the process, so it must not stay on Arabic for later tests.
    LocalizationObserver::setLanguage(AppLanguage::system);
}

} // namespace
} // namespace velmor::test
