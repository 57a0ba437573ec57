/*
 * Tests the dialog that turns the Dock's apps into launcher entries with a shared modifier and a
 * digit each. The fixture writes app bundles and a Dock preferences file into the simulated
 * system. The dialog scans them only as simulated time advances, so open() moves the clock before
 * returning, while tests of the loading state build the dialog directly. Recording a modifier then
 * makes saving possible, and the outcome is read from the shared store, the alerts shown and the
 * dismissal count.
 */
#include "main-window/BatchAddAppsDialog.h"

#include "launcher/DockAppStore.h"
#include "platform/events/ModifierFlags.h"
#include "platform/sim/BundleWriter.h"
#include "platform/sim/DockPreferencesWriter.h"
#include "platform/sim/WindowingBackend.h"
#include "services/AppLanguage.h"
#include "services/LocalizationObserver.h"
#include "support/ShippedTranslations.h"
#include "support/SimEnvironment.h"

#include <QFile>

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

QStringList batchIDs(const std::vector<DockApp>& apps)
{
    QStringList ids;
    for (const DockApp& a : apps) ids << a.bundleID;
    return ids;
}

// A Dock of Finder and eleven apps App01 … App11 (ids com.example.app01 …).
class BatchAddAppsDialogTest : public SimTest {
protected:
    BatchAddAppsDialogTest()
    {
        ensureQtApplication();
        sim.addDisplay({});
        sim.addSpace({});
        std::vector<sim::DockPreferencesWriter::Tile> tiles;
        // Eleven tiles and Finder make twelve apps, two more than there are digits, so the limit
        // of ten can be seen. Padding to two digits gives App01, with the ID com.example.app01.
        for (int i = 1; i <= 11; ++i) {
            const QString name = QStringLiteral("App%1").arg(i, 2, 10, QLatin1Char('0'));
            const QString path = sim.resolvePath(QStringLiteral("/Applications/%1.app").arg(name));
            sim::BundleWriter::write(path, {QStringLiteral("com.example.") + name.toLower(), name, {}});
            tiles.push_back({path, QStringLiteral("com.example.") + name.toLower(), name, std::nullopt});
        }
        // This is an EXPECT because gtest's ASSERT macros can't be used in a constructor.
        EXPECT_TRUE(sim::DockPreferencesWriter::write(sim.dockPreferencesPath(), tiles, sim::DockPreferencesWriter::Format::binary));
        env.settle();
    }
    std::unique_ptr<BatchAddAppsDialog> open()
    {
        auto dialog = std::make_unique<BatchAddAppsDialog>(DockAppStore::shared(), [this] { ++dismissed; });
        // Gives the scan time to finish, so callers receive a dialog that is no longer loading.
        env.advance(1.0);
        return dialog;
    }
    // The ID doubles as the name, and the source is left at the default of DockApp.
    static DockApp manual(const QString& id, double date)
    {
        DockApp a;
        a.bundleID = id;
        a.name = id;
        a.path = QStringLiteral("/Applications/x.app");
        a.dateAdded = date;
        return a;
    }
    int dismissed = 0;
};

TEST_F(BatchAddAppsDialogTest, AnEmptyGridSaysWhy)
{
    // Built without open(), because the scanning note is there only until the clock advances.
    auto dialog = std::make_unique<BatchAddAppsDialog>(DockAppStore::shared(), [this] { ++dismissed; });
    EXPECT_EQ(dialog->emptyNote(), QStringLiteral("正在扫描..."));
    ASSERT_TRUE(QFile::remove(sim.dockPreferencesPath()));
    dialog = open();
    EXPECT_TRUE(dialog->dockApps().empty());
    EXPECT_EQ(dialog->emptyNote(), QStringLiteral("未读取到 Dock 栏应用"));
}

TEST_F(BatchAddAppsDialogTest, DigitLabelsFollowTheSharedKeyCodes)
{
    // The codes don't run in digit order: 5 is 23 but 6 is 22, and 9 is 25 but 7 is 26. The label
    // therefore can't be worked out by subtracting from the code. 24 and 0 are codes outside the
    // ten digits.
    const std::pair<int, const char*> cases[] = {{18, "1"}, {19, "2"}, {20, "3"}, {21, "4"}, {23, "5"}, {22, "6"},
                                                 {26, "7"}, {28, "8"}, {25, "9"}, {29, "0"}, {24, ""}, {0, ""}};
    for (const auto& [code, label] : cases) EXPECT_EQ(BatchAddAppsDialog::digitLabel(uint16_t(code)), QString::fromLatin1(label)) << code;
}

TEST_F(BatchAddAppsDialogTest, TheFirstTenDockAppsGetTheDigitsAfterTheRecordedModifier)
{
    auto dialog = std::make_unique<BatchAddAppsDialog>(DockAppStore::shared(), [this] { ++dismissed; });
    EXPECT_TRUE(dialog->isLoading());
    env.advance(1.0);
    ASSERT_FALSE(dialog->isLoading());
    ASSERT_EQ(dialog->dockApps().size(), 10u);
    // Finder comes ahead of the tiles, so the ten places go to Finder and App01 to App09, while
    // App10 and App11 are left out.
    EXPECT_EQ(dialog->dockApps()[0].bundleID, QStringLiteral("com.apple.finder"));
    EXPECT_EQ(dialog->dockApps()[9].bundleID, QStringLiteral("com.example.app09"));
    // Before a modifier: bare digits, ⌘ in the note, no Save.
    EXPECT_EQ(dialog->badge(0), QStringLiteral("1"));
    // Index 9 is the tenth app, which gets 0, following the order of the keys on the keyboard.
    EXPECT_EQ(dialog->badge(9), QStringLiteral("0"));
    EXPECT_FALSE(dialog->canSave());
    EXPECT_TRUE(dialog->hintText().contains(QStringLiteral("例如 ⌘1 到 ⌘0")));

    dialog->modifierRecorded(events::kOptionFlag);
    EXPECT_EQ(dialog->badge(0), QStringLiteral("⌥1"));
    EXPECT_EQ(dialog->badge(9), QStringLiteral("⌥0"));
    const QString hint = dialog->hintText();
    EXPECT_TRUE(hint.startsWith(QStringLiteral("按下「组合键首键」配合数字键")));
    // Each run is a start and a length within the hint, so mid() cuts out the highlighted words:
    // the name of the first key, then the first and last badge.
    const std::vector<std::pair<int, int>> runs = dialog->hintHighlights();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(hint.mid(runs[0].first, runs[0].second), QStringLiteral("组合键首键"));
    EXPECT_EQ(hint.mid(runs[1].first, runs[1].second), QStringLiteral("⌥1"));
    EXPECT_EQ(hint.mid(runs[2].first, runs[2].second), QStringLiteral("⌥0"));

    const std::vector<DockApp> built = dialog->buildApps();
    ASSERT_EQ(built.size(), 10u);
    // Index 4 is the fifth app, with digit 5 and code 23; index 9 has digit 0 and code 29.
    EXPECT_EQ(built[4].keyCode, 23);
    EXPECT_EQ(built[9].keyCode, 29);
    EXPECT_EQ(built[9].keyDisplay, QStringLiteral("⌥0"));
    EXPECT_EQ(built[0].modifiers, events::kOptionFlag);
    EXPECT_EQ(built[0].dateAdded, 0);

    // Nothing of the Dock in the launcher: saved without a question.
    dialog->save();
    EXPECT_TRUE(sim.windowing().alertsShown().empty());
    EXPECT_EQ(dismissed, 1);
    ASSERT_EQ(DockAppStore::shared().apps.size(), 10u);
    EXPECT_EQ(DockAppStore::shared().apps[3].source, DockApp::Source::batch);
    EXPECT_TRUE(env.hasLog(QStringLiteral("批量新增同步：新增 10 个")));
}

TEST_F(BatchAddAppsDialogTest, AppsAlreadyAddedAskFirstAndReturnDeclines)
{
    // Two of these three are also in the Dock, hence the count of 2. com.other is there to show
    // what happens to an entry the Dock doesn't have.
    DockAppStore::shared().assignApps({manual("com.example.app02", 5), manual("com.example.app03", 6), manual("com.other", 7)});
    auto dialog = open();
    dialog->modifierRecorded(events::kCommandFlag);
    EXPECT_EQ(dialog->alreadyAddedCount(), 2);
    using Answer = sim::WindowingBackend::AlertAnswer;
    // The answer is queued before save(), since the alert is shown and answered within that call.
    sim.windowing().queueAlertAnswer({Answer::Kind::returnKey, 0});
    dialog->save();
    ASSERT_EQ(sim.windowing().alertsShown().size(), 1u);
    const screens::AlertSpec& alert = sim.windowing().alertsShown().back();
    EXPECT_EQ(alert.messageText, QStringLiteral("覆盖已添加应用的配置？"));
    EXPECT_TRUE(alert.informativeText.startsWith(QStringLiteral("检测到 2 个应用已添加")));
    ASSERT_EQ(alert.buttons.size(), 2u);
    EXPECT_EQ(alert.buttons[0].title, QStringLiteral("覆盖保存"));
    EXPECT_EQ(alert.buttons[0].keyEquivalent, QString());
    // Return belongs to the second button, so pressing it declines: the dialog stays open and the
    // three entries remain.
    EXPECT_EQ(alert.buttons[1].keyEquivalent, QStringLiteral("\r"));
    EXPECT_EQ(dismissed, 0);
    EXPECT_EQ(DockAppStore::shared().apps.size(), 3u);

    // Button 0 is the overwriting one, and now the same dialog saves.
    sim.windowing().queueAlertAnswer({Answer::Kind::button, 0});
    dialog->save();
    EXPECT_EQ(dismissed, 1);
    // The manual entries of Dock apps gave way; the other stays, after the batch entries.
    const QStringList ids = batchIDs(DockAppStore::shared().apps);
    // Ten batch entries and com.other make 11. app02 and app03 were replaced, not added twice, or
    // there would be 13.
    EXPECT_EQ(ids.size(), 11);
    EXPECT_EQ(ids.last(), QStringLiteral("com.other"));
    EXPECT_EQ(ids.count(QStringLiteral("com.example.app02")), 1);
}

TEST_F(BatchAddAppsDialogTest, UnreadableDockPreferencesGiveNoAppsAndNoSave)
{
    ASSERT_TRUE(QFile::remove(sim.dockPreferencesPath()));
    auto dialog = open();
    EXPECT_FALSE(dialog->isLoading());
    EXPECT_TRUE(dialog->dockApps().empty());
    // A modifier alone is not enough for saving; there must be apps to give it to.
    dialog->modifierRecorded(events::kControlFlag);
    EXPECT_FALSE(dialog->canSave());
    dialog->click(dialog->saveButtonFrame().center());
    EXPECT_EQ(dismissed, 0);
}

// The note under a full grid wraps to more lines in some languages than in Chinese; in every shipped
// one it still ends above the footer.
TEST_F(BatchAddAppsDialogTest, TheNoteUnderAFullGridEndsAboveTheFooterInEveryShippedLanguage)
{
    installShippedTranslations();
    for (const char* code : kShippedLanguageCodes) {
        SCOPED_TRACE(code);
        LocalizationObserver::setLanguage(*appLanguageFromRaw(QLatin1String(code)));
        env.settle();
        auto dialog = open();
        ASSERT_EQ(dialog->dockApps().size(), 10u);
        // Two modifiers make the examples in the note longer than one would, which makes wrapping
        // more likely.
        dialog->modifierRecorded(events::kControlFlag | events::kOptionFlag);
        EXPECT_GT(dialog->noteFrame().top(), dialog->cellFrame(9).bottom());
        EXPECT_LT(dialog->noteFrame().bottom(), dialog->cancelButtonFrame().top() - 12);
    }
    // Put back for later tests, because the language is not part of the fixture.
    LocalizationObserver::setLanguage(AppLanguage::system);
}

// Right to left (Arabic), the grid starts at the right as the text does, and Save is leftmost.
TEST_F(BatchAddAppsDialogTest, RightToLeftTheGridRunsFromTheRightAndSaveIsLeftmost)
{
    auto dialog = open();
    // These frames are taken before the flip, so each cell's old distance from the left edge can
    // be compared with its new distance from the right.
    const QRectF first = dialog->cellFrame(0), second = dialog->cellFrame(1);
    dialog->setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(dialog->cellFrame(0).right(), BatchAddAppsDialog::kSize.width() - first.left());
    EXPECT_EQ(dialog->cellFrame(1).right(), BatchAddAppsDialog::kSize.width() - second.left());
    // Cell 5 shares its right edge with cell 0, so it starts the second row: the ten cells stand
    // in rows of five.
    EXPECT_EQ(dialog->cellFrame(5).right(), dialog->cellFrame(0).right());
    EXPECT_LT(dialog->saveButtonFrame().right(), dialog->cancelButtonFrame().left());
    dialog->click(dialog->cancelButtonFrame().center());
    EXPECT_EQ(dismissed, 1);
}

} // namespace
} // namespace velmor::test
