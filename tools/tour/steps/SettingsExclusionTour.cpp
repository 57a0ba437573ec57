// The window exclusion rules card, empty and with three rules (the second one off); the rule
// editor: a stored rule opened for editing (width 800, no height: the placeholder shows), and after
// a save with a size that is no integer (the hint under the fields); the captured-drafts sheet with
// three drafts presented over the card's window, and empty; the alert a paste ends with. In
// Simplified Chinese, then in English and Arabic (right to left; the pictures' names end in the
// language's code); the sheets once more in the dark appearance (names ending in "-dark").

#include "platform/defaults/Defaults.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/screens/AlertSpec.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/MemoryPasteboard.h"
#include "platform/sim/WindowingBackend.h"
#include "platform/system/Pasteboard.h"
#include "services/AppLanguage.h"
#include "services/LocalizationObserver.h"
#include "services/SwitcherSettings.h"
#include "settings/SettingsSymbolButton.h"
#include "settings/WindowExclusionRuleEditor.h"
#include "settings/WindowExclusionRulesSection.h"
#include "tour/TourContext.h"
#include "tour/TourSteps.h"
#include "ui-kit/PreferencePageBackground.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

namespace velmor::tour {

namespace {

// The rules card at the column width over the page's backdrop, in a window wide enough for its
// sheets.
class RulesCardWindow : public QWidget {
public:
    RulesCardWindow()
    {
        setAttribute(Qt::WA_DontShowOnScreen);
        backdrop = new PreferencePageBackground(this);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(60, 20, 60, 20);
        card = new WindowExclusionRulesSection;
        card->setFixedWidth(379);
        column->addWidget(card, 0, Qt::AlignHCenter | Qt::AlignTop);
        column->addStretch(1);
        resize(540, 580);
        // The app's reading direction (QWidget has an isRightToLeft of its own).
        setLayoutDirection(velmor::isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        show();
    }

    void settle(TourContext& tour)
    {
        for (int level = 0; level < 6; ++level) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        layout()->activate();
        backdrop->setGeometry(rect());
        backdrop->lower();
        tour.environment().runUntilIdle();
    }

    WindowExclusionRulesSection* card;

private:
    PreferencePageBackground* backdrop;
};

WindowExclusionRule tourRule(const char* bundle, const char* app, const char* title, WindowExclusionTitleMatch match,
                             std::optional<int64_t> width, std::optional<int64_t> height, bool enabled)
{
    WindowExclusionRule rule;
    rule.id = QUuid::createUuid();
    rule.bundleID = QString::fromUtf8(bundle);
    rule.appName = QString::fromUtf8(app);
    rule.titleText = QString::fromUtf8(title);
    rule.titleMatch = match;
    rule.width = width;
    rule.height = height;
    rule.enabled = enabled;
    return rule;
}

void saveCards(TourContext& tour, const QString& suffix)
{
    {
        RulesCardWindow empty;
        empty.settle(tour);
        tour.saveScreenshot(empty, QStringLiteral("settings-exclusion-card-empty") + suffix);
    }
    defaults::set(WindowExclusionRulesSection::kGateKey, platform::Value(true));
    SwitcherSettings::saveExclusionRules(
        {tourRule("com.apple.Safari", "Safari", "Untitled", WindowExclusionTitleMatch::contains, 800, std::nullopt, true),
         tourRule("com.apple.mail", "", "^Re: .*$", WindowExclusionTitleMatch::regex, std::nullopt, std::nullopt, false),
         tourRule("", "", "画中画", WindowExclusionTitleMatch::equal, 320, 180, true)});
    RulesCardWindow three;
    three.settle(tour);
    tour.saveScreenshot(three, QStringLiteral("settings-exclusion-card-rules") + suffix);
    // The new-rule button: the editor over the card's window.
    three.card->newButton()->click();
    three.settle(tour);
    tour.saveScreenshot(three, QStringLiteral("settings-exclusion-card-editor") + suffix);
    three.card->sheet()->close();

    // A paste of what is there already: the alert tells that nothing was added.
    sim::MemoryPasteboard board;
    system::Pasteboard* previous = system::installPasteboard(&board);
    WindowExclusionDraft draft;
    draft.id = QUuid::createUuid();
    draft.bundleID = QStringLiteral("com.apple.Safari");
    draft.appName = QStringLiteral("Safari");
    draft.title = QStringLiteral("Untitled");
    draft.width = 800;
    draft.windowID = 312;
    board.place(QString::fromUtf8(QJsonDocument(draft.toJson()).toJson(QJsonDocument::Compact)));
    const size_t before = tour.desktop().windowing().alertsShown().size();
    three.card->pasteButton()->click();
    three.settle(tour);
    if (tour.desktop().windowing().alertsShown().size() > before) {
        const screens::AlertSpec& spec = tour.desktop().windowing().alertsShown().back();
        QMessageBox box(QMessageBox::Warning, spec.messageText, spec.messageText);
        box.setInformativeText(spec.informativeText);
        box.setLayoutDirection(isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        for (const screens::AlertButton& button : spec.buttons) box.addButton(button.title, QMessageBox::AcceptRole);
        box.adjustSize();
        tour.saveScreenshot(box, QStringLiteral("settings-exclusion-alert") + suffix);
    }
    system::installPasteboard(previous);
    defaults::remove(QStringLiteral("switcher.windowExclusion.rules"));
    defaults::remove(WindowExclusionRulesSection::kGateKey);
}

void saveSheets(TourContext& tour, const QString& suffix)
{
    const WindowExclusionRule rule =
        tourRule("com.apple.Safari", "Safari", "Untitled", WindowExclusionTitleMatch::contains, 800, std::nullopt, true);
    WindowExclusionRuleEditor editor(rule, {});
    editor.dismiss = [] {}; // stays up for the second picture
    editor.setAttribute(Qt::WA_DontShowOnScreen);
    editor.setLayoutDirection(isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    editor.setAutoFillBackground(true);
    editor.show();
    editor.adjustSize();
    tour.environment().runUntilIdle();
    tour.saveScreenshot(editor, QStringLiteral("settings-exclusion-editor") + suffix);

    editor.field(QStringLiteral("heightText"))->setText(QStringLiteral("600pt"));
    editor.save();
    editor.adjustSize();
    tour.environment().runUntilIdle();
    tour.saveScreenshot(editor, QStringLiteral("settings-exclusion-editor-hint") + suffix);
    defaults::remove(QStringLiteral("switcher.windowExclusion.rules")); // the save was for the picture only

    std::vector<WindowExclusionDraft> drafts;
    const auto add = [&drafts](const char* app, const char* title, std::optional<int64_t> w, std::optional<int64_t> h,
                               std::optional<int64_t> layer, uint32_t wid) {
        WindowExclusionDraft d;
        d.id = QUuid::createUuid();
        d.appName = QString::fromUtf8(app);
        d.bundleID = QStringLiteral("com.example.") + QString::fromUtf8(app).toLower();
        d.title = QString::fromUtf8(title);
        d.width = w;
        d.height = h;
        d.windowLayer = layer;
        d.windowID = wid;
        drafts.push_back(d);
    };
    add("Safari", "Untitled", 900, 600, 0, 312);
    add("Mail", "", std::nullopt, std::nullopt, 3, 415);
    add("Notes", "Quick Note — 速记", 320, 240, 0, 518);
    SwitcherSettings::saveExclusionDrafts(drafts);
    {
        // The drafts button: the sheet over the card's window.
        RulesCardWindow window;
        window.card->draftsButton()->click();
        window.settle(tour);
        tour.saveScreenshot(window, QStringLiteral("settings-exclusion-card-drafts") + suffix);
    }
    WindowExclusionDraftsSheet sheet({});
    sheet.dismiss = [] {};
    sheet.setAttribute(Qt::WA_DontShowOnScreen);
    sheet.setLayoutDirection(isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    sheet.setAutoFillBackground(true);
    sheet.show();
    tour.environment().runUntilIdle();
    tour.saveScreenshot(sheet, QStringLiteral("settings-exclusion-drafts") + suffix);
    sheet.clearAll();
    tour.environment().runUntilIdle();
    tour.saveScreenshot(sheet, QStringLiteral("settings-exclusion-drafts-empty") + suffix);
    defaults::remove(QStringLiteral("switcher.windowExclusion.drafts"));
}

const TourStepRegistrar settingsExclusionStep(710, QStringLiteral("settings-exclusion"), [](TourContext& tour) {
    const AppLanguage languageBefore = currentAppLanguage();
    tour.useShippedTranslations();
    const std::pair<AppLanguage, const char*> languages[] = {{AppLanguage::zhHans, ""}, {AppLanguage::en, "-en"}, {AppLanguage::ar, "-ar"}};
    for (const auto& [language, suffix] : languages) {
        LocalizationObserver::setLanguage(language);
        tour.environment().runUntilIdle();
        saveCards(tour, QLatin1String(suffix));
        saveSheets(tour, QLatin1String(suffix));
    }
    LocalizationObserver::setLanguage(languageBefore);
    tour.environment().runUntilIdle();
    // Both sheets in the dark appearance.
    tour.desktop().setAppearance(screens::Appearance::dark);
    tour.environment().runUntilIdle();
    saveSheets(tour, QStringLiteral("-dark"));
    tour.desktop().setAppearance(screens::Appearance::light);
    tour.environment().runUntilIdle();
});

} // namespace

} // namespace velmor::tour
