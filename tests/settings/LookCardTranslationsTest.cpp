#include "services/AppLanguage.h"
#include "services/LocalizationObserver.h"
#include "settings/LookCardFixture.h"
#include "settings/NameStyleSection.h"
#include "settings/PanelSection.h"
#include "settings/SettingsChoiceRow.h"
#include "settings/SettingsHelpButton.h"
#include "settings/SettingsPopUpButton.h"
#include "settings/SettingsRowTitle.h"
#include "support/ShippedTranslations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>

#include <algorithm>

namespace velmor::test {
namespace {

using LookCardTranslationsTest = LookCardFixture;

// Every interface text of a card, hidden rows included: its title, each row's title, help text and
// choices, and every tooltip.
QStringList interfaceTexts(const PreferenceCard& card)
{
    QStringList texts = {card.titleLabel()->text()};
    // Rows are no QObject subclasses of their own: findChildren would take every widget for one.
    for (const QWidget* view : card.findChildren<QWidget*>()) {
        const auto* row = dynamic_cast<const SettingsRow*>(view);
        if (!row) continue;
        texts << row->title();
        if (const SettingsHelpButton* help = row->rowTitle()->helpButton()) texts << help->helpText();
        if (auto* choice = dynamic_cast<const SettingsChoiceRow*>(row))
            for (int i = 0; i < choice->picker()->count(); ++i) texts << choice->picker()->itemText(i);
    }
    for (const QWidget* view : card.findChildren<QWidget*>()) texts << view->toolTip();
    texts.removeAll(QString());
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

// The look cards' texts, as the Simplified-Chinese interface shows them, are translated in every
// shipped language; in English and Arabic the cards, redrawn in place, show none of them.
TEST_F(LookCardTranslationsTest, EveryLookCardTextIsTranslatedInEveryLanguage)
{
    installShippedTranslations();
    const auto panel = shown<PanelSection>();
    const auto names = shown<NameStyleSection>();
    const auto allTexts = [&] { return interfaceTexts(*panel) + interfaceTexts(*names); };
    QStringList source = allTexts();
    source.erase(std::remove_if(source.begin(), source.end(), [](const QString& t) { return !hasHan(t); }), source.end());
    ASSERT_GT(source.size(), 60);

    for (const char* code : {"zh-Hant", "en", "fr", "ru", "es", "ar", "ko", "ja"}) {
        SCOPED_TRACE(code);
        const QJsonObject table = shippedTable(code);
        for (const QString& text : source) EXPECT_FALSE(table.value(text).toString().isEmpty()) << text.toStdString();
    }
    for (AppLanguage language : {AppLanguage::en, AppLanguage::ar}) {
        SCOPED_TRACE(rawValue(language).toStdString());
        LocalizationObserver::setLanguage(language);
        for (const QString& text : allTexts()) EXPECT_FALSE(hasHan(text)) << text.toStdString();
    }
    LocalizationObserver::setLanguage(AppLanguage::system);
}

} // namespace
} // namespace velmor::test
