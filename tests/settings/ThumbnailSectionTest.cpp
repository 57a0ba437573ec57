/*
 * Checks the thumbnail and animation cards: which rows are present, what they store and how their
 * texts are translated. Options are chosen through a row's picker, and a tap on the store logs the
 * keys written, so a test can tell a user's choice from a write the card made by itself. Rows that
 * depend on another setting disappear and return without losing their stored value. For the
 * translation tests, the source texts come from the definition tables and are held against a
 * marked table and against the shipped files.
 */
#include "settings/ThumbnailSection.h"

#include "platform/defaults/Defaults.h"
#include "platform/system/System.h"
#include "scenario/WidgetClick.h"
#include "services/AppLanguage.h"
#include "services/LocalizationObserver.h"
#include "settings/AnimationSection.h"
#include "settings/CloseEffectRows.h"
#include "settings/SettingsHelpButton.h"
#include "settings/SettingsHelpPopover.h"
#include "settings/SettingsRowTitle.h"
#include "settings/ThumbnailRefreshRows.h"
#include "settings/SettingsCardRows.h"
#include "support/SimEnvironment.h"
#include "ui-kit/PreferenceGroupIcon.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

using ::testing::ElementsAre;
using Values = std::map<QString, std::optional<QString>>;

const QString kScope = QStringLiteral("switcher.thumbnailRefresh");
const QString kFrames = QStringLiteral("switcher.thumbnailRefreshFrames");
const QString kCache = QStringLiteral("switcher.thumbnailCacheLimit");

// A card shown alone at the column width, every write to the store recorded.
class SettingsCardTest : public SimTest {
protected:
    // The application object has to exist before a card is made. The tap also reports removals, as
    // an empty value, and logs just the key in both cases.
    void SetUp() override
    {
        ensureQtApplication();
        tap = defaults::addWriteTap([this](const QString& key, const std::optional<platform::Value>&) { writes << key; });
    }
    // The tap's callback captures this fixture, so it must be gone before the fixture is
    // destroyed.
    void TearDown() override { defaults::removeWriteTap(tap); }

    // Hands ownership to the test. Width and height are set before show(), so the first layout
    // already has the room that the rows ask for.
    template <class Card>
    std::unique_ptr<Card> shown()
    {
        auto card = std::make_unique<Card>();
        card->setAttribute(Qt::WA_DontShowOnScreen);
        card->resize(379, card->sizeHint().height());
        card->show();
        return card;
    }
    // Goes through the picker, so the row itself does the storing, as after a user's choice. The
    // value is the stored form, not the label. A missing row or a refused value ends only this
    // helper, not the test.
    static void choose(const PreferenceCard& card, const QString& id, const QString& value)
    {
        SettingsChoiceRow* row = rowNamed(card, id);
        ASSERT_NE(row, nullptr) << id.toStdString();
        ASSERT_TRUE(row->picker()->choose(value)) << value.toStdString();
    }

    QStringList writes;
    int tap = 0;
};

TEST_F(SettingsCardTest, FreshThumbnailCardShowsTheSwitcherDefaultsAndWritesNothing)
{
    const auto card = shown<ThumbnailSection>();
    EXPECT_THAT(presentRowIds(*card),
                ElementsAre("screenshotQuality", "switcher.imageFit", "switcher.thumbnailRefresh",
                            "switcher.selectedThumbnailFrameRate", "switcher.thumbnailRefreshFrames",
                            "switcher.thumbnailRefreshSensitivity", "switcher.thumbnailCacheLimit",
                            "switcher.thumbnailCacheToDisk", "switcher.startupThumbnailPrewarm",
                            "switcher.idleThumbnailCaptureLimit"));
    // These are stored forms, not labels, except that 中 is both for the screenshot quality. In
    // this map nullopt stands for a picker with nothing selected.
    const Values expected = {
        {"screenshotQuality", "中"}, {"switcher.imageFit", "fill"}, {"switcher.thumbnailRefresh", "all"},
        {"switcher.selectedThumbnailFrameRate", "general"}, {"switcher.thumbnailRefreshFrames", "30"},
        {"switcher.thumbnailRefreshSensitivity", "high"}, {"switcher.thumbnailCacheLimit", "30"},
        {"switcher.thumbnailCacheToDisk", "true"}, {"switcher.startupThumbnailPrewarm", "true"},
        {"switcher.idleThumbnailCaptureLimit", "15"},
    };
    EXPECT_EQ(shownValues(*card), expected);
    // A default that was written on display could no longer be told from a value the user chose.
    EXPECT_TRUE(writes.isEmpty());
    EXPECT_EQ(card->titleLabel()->text(), QStringLiteral("缩略图"));
    EXPECT_EQ(card->icon()->name(), QStringLiteral("photo.on.rectangle.angled"));
}

TEST_F(SettingsCardTest, RefreshRowsFollowTheScopeAndHiddenRowsKeepTheirValues)
{
    const auto card = shown<ThumbnailSection>();
    // Both values are moved off their defaults, 30 and general, so that rows returning with fresh
    // defaults would be noticed.
    choose(*card, "switcher.thumbnailRefreshFrames", "60");
    choose(*card, "switcher.selectedThumbnailFrameRate", "display");

    choose(*card, kScope, "none");
    EXPECT_EQ(defaults::string(kScope), QStringLiteral("none"));
    // Ten rows less the three that depend on refreshing, frame rate, frames and sensitivity,
    // leaves seven.
    EXPECT_THAT(presentRowIds(*card), ElementsAre("screenshotQuality", "switcher.imageFit", "switcher.thumbnailRefresh",
                                                  "switcher.thumbnailCacheLimit", "switcher.thumbnailCacheToDisk",
                                                  "switcher.startupThumbnailPrewarm",
                                                  "switcher.idleThumbnailCaptureLimit"));
    // The rows sit in two nested groups, so the visible lines are added up: six for seven rows,
    // one fewer than the rows.
    EXPECT_EQ(card->rowGroup()->visibleLineCount() + card->refreshRows()->visibleLineCount(), 6);

    // Either scope brings back all three rows, and the values chosen before they were hidden come
    // with them.
    for (const char* scope : {"selected", "all"}) {
        SCOPED_TRACE(scope);
        choose(*card, kScope, scope);
        EXPECT_EQ(presentRowIds(*card).size(), 10);
        EXPECT_EQ(shownValues(*card)["switcher.thumbnailRefreshFrames"], QStringLiteral("60"));
        EXPECT_EQ(shownValues(*card)["switcher.selectedThumbnailFrameRate"], QStringLiteral("display"));
    }
    // A script's write moves the card too.
    defaults::set(kScope, platform::Value(QStringLiteral("none")));
    EXPECT_EQ(presentRowIds(*card).size(), 7);
    EXPECT_EQ(defaults::string(kFrames), QStringLiteral("60"));
}

TEST_F(SettingsCardTest, OldFrequencyOneBecomesFifteenWhenTheGroupShows)
{
    // Stored before the card is made, to show that building the card leaves the old value alone
    // and only showing it replaces 1 with 15.
    defaults::set(kFrames, platform::Value(QStringLiteral("1")));
    auto card = std::make_unique<ThumbnailSection>();
    EXPECT_EQ(defaults::string(kFrames), QStringLiteral("1")); // not before it comes into view
    card->setAttribute(Qt::WA_DontShowOnScreen);
    card->show();
    EXPECT_EQ(defaults::string(kFrames), QStringLiteral("15"));
    // The picker must pick up the replaced value at once: 高 is its label for 15, while 1 is not
    // among the values it keeps.
    EXPECT_EQ(rowNamed(*card, kFrames)->picker()->currentText(), QStringLiteral("高"));

    // Also while the rows are hidden, and each time the group shows again.
    card->hide();
    defaults::set(kScope, platform::Value(QStringLiteral("none")));
    defaults::set(kFrames, platform::Value(QStringLiteral("1")));
    card->show();
    EXPECT_EQ(defaults::string(kFrames), QStringLiteral("15"));

    // Anything else stays as stored.
    for (const char* other : {"16", "01", "1 ", "60"}) {
        // The match is on the exact text: 01 and 1 with a trailing space would both equal one as
        // numbers, yet they stay. So does 16, which lies right beside the replacement value.
        defaults::set(kFrames, platform::Value(QString::fromUtf8(other)));
        card->hide();
        card->show();
        EXPECT_EQ(defaults::string(kFrames), QString::fromUtf8(other));
    }
}

TEST_F(SettingsCardTest, UnofferedCacheValueStaysStoredWithNoSelection)
{
    // Stored before the card exists and then dropped from the log, so that the log holds only what
    // happens once the card is up.
    defaults::set(kCache, platform::Value(QStringLiteral("16")));
    writes.clear();
    const auto card = shown<ThumbnailSection>();
    // Changing the scope there and back makes the card rearrange its rows twice. The log then has
    // exactly these two choices, so the card did not replace the 16 it cannot offer.
    choose(*card, kScope, "none");
    choose(*card, kScope, "all");
    EXPECT_EQ(shownValues(*card)[kCache], std::nullopt);
    EXPECT_THAT(writes, ElementsAre(kScope, kScope));
    EXPECT_EQ(defaults::string(kCache), QStringLiteral("16"));
}

TEST_F(SettingsCardTest, CloseEffectRowsShowExactlyWhileTheEffectIsNotNone)
{
    const auto card = shown<AnimationSection>();
    // In display order; it serves again below, where the returning rows must take their old
    // places.
    const QStringList all = {"switcher.closeEffect", "switcher.closeDirection", "switcher.closeAnimationSpeed",
                             "switcher.panelAnimationSpeed", "switcher.pageAnimation"};
    EXPECT_EQ(presentRowIds(*card), all);
    const Values fresh = {{"switcher.closeEffect", "particles"}, {"switcher.closeDirection", "left"},
                          {"switcher.closeAnimationSpeed", "normal"}, {"switcher.panelAnimationSpeed", "normal"},
                          {"switcher.pageAnimation", "horizontal"}};
    EXPECT_EQ(shownValues(*card), fresh);

    // The direction is moved off its default, left, before the row is hidden, so its return with
    // bottomLeft proves that the value was kept.
    choose(*card, "switcher.closeDirection", "bottomLeft");
    choose(*card, "switcher.closeEffect", "none");
    EXPECT_THAT(presentRowIds(*card), ElementsAre("switcher.closeEffect", "switcher.panelAnimationSpeed",
                                                  "switcher.pageAnimation"));
    choose(*card, "switcher.closeEffect", "wipe");
    EXPECT_EQ(presentRowIds(*card), all);
    EXPECT_EQ(shownValues(*card)["switcher.closeDirection"], QStringLiteral("bottomLeft"));

    // An effect no option names: both rows shown, the picker empty.
    defaults::set(CloseEffectRows::kEffectKey, platform::Value(QStringLiteral("None")));
    EXPECT_EQ(presentRowIds(*card), all);
    EXPECT_EQ(shownValues(*card)["switcher.closeEffect"], std::nullopt);
    EXPECT_EQ(defaults::string(CloseEffectRows::kEffectKey), QStringLiteral("None"));
}

// Every source text of both cards, the card titles included.
QStringList cardTexts()
{
    // Read from the tables and not from widgets, so texts of rows that happen to be hidden are
    // covered as well. A table added to either card has to be added here too, or its texts go
    // unchecked in both translation tests.
    QStringList texts = {ThumbnailSection::kTitle, AnimationSection::kTitle};
    std::vector<SettingsChoiceDefinition> choices = ThumbnailSection::leadingChoices();
    choices.push_back(ThumbnailSection::cacheLimitChoice());
    choices.push_back(ThumbnailSection::idlePreloadChoice());
    for (const auto* table : {&ThumbnailRefreshRows::definitions(), &CloseEffectRows::definitions(), &AnimationSection::panelChoices()})
        choices.insert(choices.end(), table->begin(), table->end());
    for (const SettingsChoiceDefinition& definition : choices) {
        texts << definition.title << definition.help;
        for (const SettingsChoiceOption& option : definition.options) texts << option.label;
    }
    for (const SettingsToggleDefinition& definition : ThumbnailSection::toggles()) texts << definition.title << definition.help;
    return texts;
}

// Every text shown by a card's present rows and its title.
QStringList shownTexts(const PreferenceCard& card)
{
    // Reads the widgets, so this is what the user sees at the moment. Each present row must have a
    // help button; toggle rows have no picker and add only their title and help.
    QStringList texts = {card.titleLabel()->text()};
    for (const SettingsRow* row : SettingsRow::presentRows(*card.rowGroup())) {
        texts << row->title() << row->rowTitle()->helpButton()->helpText();
        if (auto* choice = dynamic_cast<const SettingsChoiceRow*>(row))
            for (int i = 0; i < choice->picker()->count(); ++i) texts << choice->picker()->itemText(i);
    }
    return texts;
}

// A language whose table marks every text of the cards, so a text that skips L() shows unmarked.
class SettingsCardLanguageTest : public SettingsCardTest {
protected:
    // The base class comes first because it prepares the environment that the resources folder is
    // taken from. Each source text is mapped to itself in marks, so 中 becomes ‹中›. The folder has
    // to be made beforehand, since opening a file does not create it, and a failed open here skips
    // the test body.
    void SetUp() override
    {
        SettingsCardTest::SetUp();
        QJsonObject table;
        for (const QString& text : cardTexts()) table.insert(text, QStringLiteral("‹%1›").arg(text));
        const QString folder = QDir(system::resourcesDirectory()).filePath(QStringLiteral("Localization/en.lproj"));
        QDir().mkpath(folder);
        QFile file(QDir(folder).filePath(QStringLiteral("Settings.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is closed by its destructor when SetUp ends, so the table is fully on disk
        // before a test switches to English.
        file.write(QJsonDocument(table).toJson());
    }
    // Stops at the first unmarked text and names it; the caller's EXPECT then tells which card it
    // came from.
    static bool allMarked(const QStringList& texts)
    {
        for (const QString& text : texts)
            if (!text.startsWith(QStringLiteral("‹"))) {
                ADD_FAILURE() << "not looked up: " << text.toStdString();
                return false;
            }
        return true;
    }
};

TEST_F(SettingsCardLanguageTest, EveryTextGoesThroughTheLookupAndFollowsALanguageChangeInPlace)
{
    // Set before the cards are shown and different from the default, particles, so that a card
    // falling back to its default during the language change would be caught.
    defaults::set(QStringLiteral("switcher.closeEffect"), platform::Value(QStringLiteral("wipe")));
    const auto thumbnails = shown<ThumbnailSection>();
    const auto animation = shown<AnimationSection>();
    // Option 1 looks the same in many languages, so only the marks can show that it is looked up
    // at all.
    EXPECT_EQ(rowNamed(*thumbnails, "switcher.selectedThumbnailFrameRate")->picker()->itemText(1), QStringLiteral("30 FPS"));

    // This reference is used after both language changes, so the rows have to be relabelled in
    // place; rebuilding them would leave it dangling.
    SettingsHelpButton& help = *rowNamed(*thumbnails, kFrames)->rowTitle()->helpButton();
    scenario::clickWidget(help);
    ASSERT_TRUE(help.showHelp());
    // Taken with the dependent rows present in both cards, so their texts are compared as well.
    const QStringList before = shownTexts(*thumbnails) + shownTexts(*animation);
    writes.clear();

    LocalizationObserver::setLanguage(AppLanguage::en);
    EXPECT_TRUE(allMarked(shownTexts(*thumbnails)));
    EXPECT_TRUE(allMarked(shownTexts(*animation)));
    EXPECT_EQ(rowNamed(*thumbnails, "switcher.selectedThumbnailFrameRate")->picker()->itemText(1), QStringLiteral("‹30 FPS›"));
    // The open bubble stays open with the new text; the values shown stay.
    EXPECT_TRUE(help.showHelp());
    ASSERT_NE(help.popover(), nullptr);
    // The opening mark proves the lookup, and the words after it prove that the bubble still
    // belongs to the frames row.
    EXPECT_TRUE(help.popover()->text().startsWith(QStringLiteral("‹控制多久")));
    EXPECT_EQ(shownValues(*animation)["switcher.closeEffect"], QStringLiteral("wipe"));
    EXPECT_EQ(rowNamed(*thumbnails, "screenshotQuality")->picker()->currentText(), QStringLiteral("‹中›"));
    // Only the cards' own keys are looked for, so a write of some other key during the language
    // change does not count. The screenshot quality needs its own check because its key lacks the
    // prefix.
    EXPECT_TRUE(writes.filter(QStringLiteral("switcher.")).isEmpty());
    EXPECT_FALSE(writes.contains(QStringLiteral("screenshotQuality")));

    LocalizationObserver::setLanguage(AppLanguage::zhHans);
    // Compared as one ordered list, so a text that stayed marked or a row that changed its place
    // would both fail.
    EXPECT_EQ(shownTexts(*thumbnails) + shownTexts(*animation), before);
    help.setShowHelp(false);
}

// The translations the build ships hold every text of both cards, in every language.
TEST(SettingsCardTranslationsTest, EveryShippedLanguageTranslatesEveryCardText)
{
    // applicationDirPath() needs an application object. This test uses no simulated environment:
    // it reads the files that lie beside the test program.
    ensureQtApplication();
    const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/resources/Localization/");
    // Simplified Chinese is left out because its texts are the lookup keys themselves.
    for (const char* code : {"zh-Hant", "en", "fr", "ru", "es", "ar", "ko", "ja"}) {
        SCOPED_TRACE(code);
        const QDir folder(shipped + QLatin1String(code) + QStringLiteral(".lproj"));
        // A text may be in any JSON file of the language's folder, so the files are merged before
        // the check; on a repeated key the file read later wins. A missing folder gives no files,
        // and every text then fails.
        QJsonObject merged;
        for (const QString& name : folder.entryList({QStringLiteral("*.json")}, QDir::Files)) {
            QFile f(folder.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QJsonObject object = QJsonDocument::fromJson(f.readAll()).object();
            for (auto it = object.begin(); it != object.end(); ++it) merged.insert(it.key(), it.value());
        }
        // A missing key, a value that is not a string and an empty translation all come out as an
        // empty string, so one check covers the three.
        for (const QString& text : cardTexts()) EXPECT_FALSE(merged.value(text).toString().isEmpty()) << text.toStdString();
    }
}

} // namespace
} // namespace velmor::test
