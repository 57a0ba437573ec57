#include "services/AppLanguage.h"
#include "services/LocalizationObserver.h"
#include "services/SwitcherSettings.h"
#include "settings/ExclusionRecords.h"
#include "settings/IgnoredAppsPickerFlag.h"
#include "settings/LookCardFixture.h"
#include "settings/NameStyleSection.h"
#include "settings/PanelSection.h"
#include "settings/SettingsHelpButton.h"
#include "settings/SettingsRowTitle.h"
#include "settings/SettingsView.h"
#include "settings/WindowExclusionRuleEditor.h"
#include "settings/WindowExclusionRulesSection.h"
#include "support/ShippedTranslations.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

namespace velmor::test {
namespace {

using SettingsTranslationsTest = LookCardFixture;

// Every interface text of a view, hidden parts included: its labels, buttons and placeholders, each
// row's title, help text and choices, and every tooltip. The language picker names each language in
// its own: those names are no text to translate.
QStringList interfaceTexts(const QWidget& view)
{
    QStringList texts;
    for (const QWidget* part : view.findChildren<QWidget*>()) {
        texts << part->toolTip();
        if (auto* label = qobject_cast<const QLabel*>(part)) texts << label->text();
        if (auto* button = qobject_cast<const QAbstractButton*>(part)) texts << button->text();
        if (auto* field = qobject_cast<const QLineEdit*>(part)) texts << field->placeholderText();
        if (auto* picker = qobject_cast<const QComboBox*>(part))
            for (int i = 0; i < picker->count(); ++i) texts << picker->itemText(i);
        // Rows are no QObject subclasses of their own: qobject_cast would take every widget for one.
        if (auto* row = dynamic_cast<const SettingsRow*>(part)) {
            texts << row->title();
            if (const SettingsHelpButton* help = row->rowTitle()->helpButton()) texts << help->helpText();
        }
    }
    texts.removeAll(QString());
    for (AppLanguage language : allAppLanguages())
        if (language != AppLanguage::system) texts.removeAll(displayName(language));
    texts.removeDuplicates();
    return texts;
}

bool hasHan(const QString& text)
{
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    return text.contains(han);
}

// The texts of a language's tables as the build ships them, merged.
QJsonObject shippedTable(const char* code)
{
    const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/resources/Localization/") +
                      QLatin1String(code) + QStringLiteral(".lproj"));
    QJsonObject merged;
    for (const QString& name : folder.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile f(folder.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QJsonObject object = QJsonDocument::fromJson(f.readAll()).object();
        for (auto it = object.begin(); it != object.end(); ++it) merged.insert(it.key(), it.value());
    }
    return merged;
}

// A shown text is translated when the table has it, or when each of its " · " parts is data (no
// Chinese in it: an app's name), a text of the table or a format of it filled in ("尺寸 800×–" by
// "尺寸 %@×%@").
bool isTranslated(const QString& shown, const QJsonObject& table)
{
    static const QRegularExpression placeholder(QStringLiteral("%[d@u]"));
    const auto translated = [&](const QString& key) { return !table.value(key).toString().isEmpty(); };
    if (translated(shown)) return true;
    const QStringList parts = shown.split(QStringLiteral(" · "));
    return std::all_of(parts.begin(), parts.end(), [&](const QString& part) {
        if (!hasHan(part) || translated(part)) return true;
        for (auto it = table.begin(); it != table.end(); ++it) {
            if (!it.key().contains(placeholder)) continue;
            QStringList pieces = it.key().split(placeholder);
            for (QString& piece : pieces) piece = QRegularExpression::escape(piece);
            const QRegularExpression format(QRegularExpression::anchoredPattern(pieces.join(QStringLiteral(".+"))));
            if (format.match(part).hasMatch() && translated(it.key())) return true;
        }
        return false;
    });
}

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

    std::vector<std::unique_ptr<QWidget>> made;
    std::vector<std::pair<const char*, QString>> source;
    for (const View& view : views) {
        made.push_back(view.make());
        env.settle();
        for (const QString& text : interfaceTexts(*made.back()))
            if (hasHan(text)) source.emplace_back(view.name, text);
    }
    ASSERT_GT(source.size(), 100u);

    for (const char* code : {"zh-Hant", "en", "fr", "ru", "es", "ar", "ko", "ja"}) {
        SCOPED_TRACE(code);
        const QJsonObject table = shippedTable(code);
        for (const auto& [name, text] : source) EXPECT_TRUE(isTranslated(text, table)) << name << ": " << text.toStdString();
    }
    for (AppLanguage language : {AppLanguage::en, AppLanguage::ar}) {
        SCOPED_TRACE(rawValue(language).toStdString());
        LocalizationObserver::setLanguage(language);
        env.settle();
        // The rows drawn in the language before are gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (size_t i = 0; i < std::size(views); ++i) {
            SCOPED_TRACE(views[i].name);
            const std::unique_ptr<QWidget> fresh = views[i].followsLanguage ? nullptr : views[i].make();
            env.settle();
            for (const QString& text : interfaceTexts(fresh ? *fresh : *made[i])) EXPECT_FALSE(hasHan(text)) << text.toStdString();
        }
    }
    LocalizationObserver::setLanguage(AppLanguage::system);
}

} // namespace
} // namespace velmor::test
