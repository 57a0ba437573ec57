/*
 * Checks how the interface language is chosen and how the Chinese source texts find their
 * translations. The fixture's tests write small JSON tables into the resources folder, set the
 * preferred languages or the stored app.language value, and read the outcome through L(), which
 * hands back the source text when no table has it. A stored choice decides first; without a usable
 * one the system's preferred list does, and the shared observer announces each switch the tests
 * make. The last two tests leave the fixture and inspect the shipped tables instead.
 */
#include "platform/defaults/Defaults.h"
#include "platform/system/System.h"
#include "services/Localization.h"
#include "services/LocalizationObserver.h"
#include "settings/LanguageSection.h"
#include "support/ShippedTranslations.h"
#include "support/SimEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gmock/gmock.h>

#include <algorithm>

namespace velmor::test {
namespace {

class LocalizationTest : public SimTest {
protected:
    // Creates the missing parent folders first, because QFile does not. A failed ASSERT_TRUE
    // returns from this helper only, not from the test that called it.
    void writeFile(const QString& relative, const QByteArray& content)
    {
        const QString path = QDir(system::resourcesDirectory()).filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
};

TEST_F(LocalizationTest, SystemChoiceResolvesFromThePreferredLanguages)
{
    struct Case {
        QStringList preferred;
        AppLanguage expected;
    };
    // The list is walked in order until a language we offer turns up: de-DE is passed over and
    // ja-JP gives ja, while de-DE with it-IT, like an empty list, ends at English. TW and HK mean
    // Traditional Chinese even without a script subtag, and letter case does not matter.
    const Case cases[] = {
        {{"zh-Hant-TW"}, AppLanguage::zhHant}, {{"zh-HK"}, AppLanguage::zhHant}, {{"zh-Hans-CN"}, AppLanguage::zhHans},
        {{"ZH-TW"}, AppLanguage::zhHant},      {{"de-DE", "ja-JP"}, AppLanguage::ja}, {{"de-DE", "it-IT"}, AppLanguage::en},
        {{}, AppLanguage::en},                 {{"ar-SA"}, AppLanguage::ar},          {{"en-GB", "fr-FR"}, AppLanguage::en},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preferred.join(',').toStdString());
        sim.setPreferredLanguages(c.preferred);
        EXPECT_EQ(resolvedSystemLanguage(), c.expected);
    }
}

TEST_F(LocalizationTest, TextsComeFromTheMergedJsonFilesOfTheEffectiveLanguage)
{
    writeFile(QStringLiteral("Localization/zh-Hant.lproj/a.json"), R"({"退出": "結束", "打开": "打開"})");
    writeFile(QStringLiteral("Localization/zh-Hant.lproj/b.json"), R"({"隐藏": "隱藏", "打开": "開啟"})");
    // One number spoils the whole file, so its valid text for 取消 is dropped too. The next two
    // files try the same key with JSON that breaks off and with a name that does not end in .json;
    // 取消 must still come back untranslated.
    writeFile(QStringLiteral("Localization/zh-Hant.lproj/bad.json"), R"({"取消": "取消了", "n": 1})");
    writeFile(QStringLiteral("Localization/zh-Hant.lproj/broken.json"), R"({"取消": )");
    writeFile(QStringLiteral("Localization/zh-Hant.lproj/notes.txt"), R"({"取消": "x"})");
    sim.setPreferredLanguages({QStringLiteral("zh-Hant-TW")});

    // Nothing is stored under app.language here, so the preferred list set above decides.
    EXPECT_EQ(currentAppLanguage(), AppLanguage::system);
    EXPECT_EQ(L(QStringLiteral("退出")), QStringLiteral("結束"));
    EXPECT_EQ(L(QStringLiteral("打开")), QStringLiteral("開啟")); // the later file wins
    EXPECT_EQ(L(QStringLiteral("隐藏")), QStringLiteral("隱藏"));
    EXPECT_EQ(L(QStringLiteral("取消")), QStringLiteral("取消")); // a file with a non-string adds nothing
    EXPECT_EQ(L(QStringLiteral("没有的文字 %d")), QStringLiteral("没有的文字 %d"));

    // Simplified Chinese is the language of the source texts, so they come back as written, and
    // the Traditional table loaded before must no longer answer.
    sim.setPreferredLanguages({QStringLiteral("zh-Hans-CN")});
    EXPECT_EQ(L(QStringLiteral("退出")), QStringLiteral("退出"));
}

TEST_F(LocalizationTest, FolderAtTheTopOfTheResourcesServesWhenLocalizationHasNone)
{
    writeFile(QStringLiteral("fr.lproj/Main.json"), R"({"退出": "Quitter"})");
    // A stored choice takes effect without any regard to the preferred languages, which this test
    // leaves alone.
    defaults::set(QStringLiteral("app.language"), platform::Value(QStringLiteral("fr")));
    EXPECT_EQ(L(QStringLiteral("退出")), QStringLiteral("Quitter"));
    EXPECT_EQ(L(QStringLiteral("隐藏")), QStringLiteral("隐藏"));
}

TEST_F(LocalizationTest, UnknownStoredLanguageCountsAsSystem)
{
    // German is not among the offered languages, so the stored value is ignored and the preferred
    // list leads to Korean.
    defaults::set(QStringLiteral("app.language"), platform::Value(QStringLiteral("de")));
    sim.setPreferredLanguages({QStringLiteral("ko-KR")});
    EXPECT_EQ(currentAppLanguage(), AppLanguage::system);
    EXPECT_EQ(effectiveAppLanguage(), AppLanguage::ko);
    // Stored values are matched by exact case, unlike the preferred languages, where ZH-TW is
    // accepted.
    EXPECT_FALSE(appLanguageFromRaw(QStringLiteral("EN")));
}

TEST_F(LocalizationTest, ChoosingALanguageStoresItAppliesAppleLanguagesAndSwitchesAtOnce)
{
    writeFile(QStringLiteral("Localization/en.lproj/Main.json"), R"({"退出": "Quit"})");
    sim.setPreferredLanguages({QStringLiteral("ar")});
    LocalizationObserver& observer = LocalizationObserver::shared();
    EXPECT_EQ(observer.language(), AppLanguage::ar);
    EXPECT_TRUE(isRightToLeft());
    int changes = 0;
    QObject::connect(&observer, &LocalizationObserver::languageChanged, [&] { ++changes; });

    LanguageSection::choose(AppLanguage::en);
    EXPECT_EQ(defaults::string(QStringLiteral("app.language")), QStringLiteral("en"));
    // The choice is followed by English as the fallback, without removing duplicates: English
    // gives en, en and Japanese gives ja, en.
    EXPECT_EQ(defaults::stringArray(QStringLiteral("AppleLanguages")), (QStringList{"en", "en"}));
    EXPECT_EQ(observer.language(), AppLanguage::en);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(L(QStringLiteral("退出")), QStringLiteral("Quit"));
    EXPECT_FALSE(isRightToLeft());

    LanguageSection::choose(AppLanguage::ja);
    EXPECT_EQ(defaults::stringArray(QStringLiteral("AppleLanguages")), (QStringList{"ja", "en"}));
    LanguageSection::choose(AppLanguage::system);
    // Following the system removes the override instead of storing a list, so the preferred
    // language ar counts again.
    EXPECT_FALSE(defaults::exists(QStringLiteral("AppleLanguages")));
    EXPECT_EQ(observer.language(), AppLanguage::ar);
    // One signal for each switch: ar to en, en to ja, and ja back to ar.
    EXPECT_EQ(changes, 3);
}

TEST_F(LocalizationTest, PickerShowsEveryLanguageInItsOwnNameAndTranslatesOnlySystem)
{
    writeFile(QStringLiteral("Localization/en.lproj/Main.json"), R"({"跟随系统": "Follow System"})");
    LocalizationObserver::setLanguage(AppLanguage::en);
    // The order is checked along with the names. Only the first item goes through the English
    // table written above; the rest stay the same in whatever language the interface is shown.
    EXPECT_EQ(LanguageSection::displayNames(),
              (QStringList{"Follow System", "简体中文", "繁體中文", "English", "Français", "Русский", "Español", "العربية",
                           "한국어", "日本語"}));
}

// The shipped translations: every language but Simplified Chinese has a folder whose files parse as
// text-to-text tables holding every text the shell shows.
TEST(ShippedTranslationsTest, EveryLanguageTranslatesTheShellTexts)
{
    // The build copies the resources beside the binaries.
    ensureQtApplication();
    // applicationDirPath() needs an existing application object, so ensureQtApplication() has to
    // run first.
    const QString source = QCoreApplication::applicationDirPath();
    ASSERT_TRUE(QDir(source + QStringLiteral("/resources/Localization")).exists());
    const QStringList texts = {"Velmor", "打开", "隐藏", "退出", "取消", "确定要退出 Velmor 吗？", "跟随系统"};
    for (const char* code : {"zh-Hant", "en", "fr", "ru", "es", "ar", "ko", "ja"}) {
        SCOPED_TRACE(code);
        const QDir folder(source + QStringLiteral("/resources/Localization/") + QLatin1String(code) + QStringLiteral(".lproj"));
        // Texts may be spread over several files of a folder, so they are gathered here before any
        // is looked for.
        QJsonObject merged;
        for (const QString& name : folder.entryList({QStringLiteral("*.json")}, QDir::Files)) {
            QFile f(folder.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
            // Stops at a file that does not parse; its empty object would otherwise show up below
            // as a row of missing translations.
            ASSERT_EQ(error.error, QJsonParseError::NoError) << name.toStdString();
            const QJsonObject object = doc.object();
            for (auto it = object.begin(); it != object.end(); ++it) {
                EXPECT_TRUE(it.value().isString()) << it.key().toStdString();
                merged.insert(it.key(), it.value());
            }
        }
        // An absent key, a value that is no string and an empty translation all give an empty
        // string here, so each of them fails.
        for (const QString& text : texts) EXPECT_FALSE(merged.value(text).toString().isEmpty()) << text.toStdString();
    }
}

// A label takes a plain text's direction from its first letter, so an Arabic sentence that opens
// with a Latin word (the product's name, "Dock") would be laid out left to right, its runs in the
// wrong order: such a translation starts with a right-to-left mark.
TEST(ShippedTranslationsTest, EveryArabicSentenceReadsRightToLeftFromItsFirstLetter)
{
    ensureQtApplication();
    const QJsonObject table = shippedTable("ar");
    ASSERT_FALSE(table.isEmpty());
    for (auto it = table.begin(); it != table.end(); ++it) {
        const QString text = it.value().toString();
        // Picks out translations with at least one right-to-left letter; one that is purely Latin,
        // such as a bare product name, may rightly read left to right.
        const bool holdsArabic = std::any_of(text.begin(), text.end(), [](QChar c) {
            return c.direction() == QChar::DirR || c.direction() == QChar::DirAL;
        });
        if (holdsArabic) {
            // isRightToLeft() goes by the first character with a strong direction. A sentence
            // opening with "Dock" fails on the D, while the same sentence behind the invisible
            // mark U+200F passes.
            EXPECT_TRUE(text.isRightToLeft()) << it.key().toStdString() << " -> " << text.toStdString();
        }
    }
}

} // namespace
} // namespace velmor::test
