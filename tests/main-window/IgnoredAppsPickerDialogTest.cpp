/*
 * Checks the dialog that picks globally ignored apps, from the scan for installed apps through
 * ticking and searching to what a save or a cancel leaves in the settings. The fixture writes app
 * bundles and a stored list first, so a dialog opened afterwards meets both. The scan's answer is
 * still pending right after opening and arrives once the simulated clock advances, so each test
 * picks its moment on one side of it or the other. The search filter is a static function and is
 * tested apart, on a hand-made list.
 */
#include "main-window/IgnoredAppsPickerDialog.h"

#include "platform/sim/BundleWriter.h"
#include "services/SwitcherSettings.h"
#include "main-window/SearchTextField.h"
#include "support/SimEnvironment.h"
#include "support/TypedKeys.h"

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

using ::testing::ElementsAre;

// Reduces a list to its IDs in the list's own order, so comparing the result with a QStringList
// checks order as well as membership.
QStringList bundleIDs(const std::vector<InstalledApp>& apps)
{
    QStringList ids;
    for (const InstalledApp& a : apps) ids << a.bundleID;
    return ids;
}
QStringList bundleIDs(const std::vector<GlobalIgnoredApp>& apps)
{
    QStringList ids;
    for (const GlobalIgnoredApp& a : apps) ids << a.bundleID;
    return ids;
}

// Installed: Mail, Notes, Safari and our own app (and the system's Finder); stored: Safari, our own app and an uninstalled app.
class IgnoredAppsPickerDialogTest : public SimTest {
protected:
    IgnoredAppsPickerDialogTest()
    {
        ensureQtApplication();
        for (const auto& [name, id] : std::vector<std::pair<QString, QString>>{{"Mail", "com.apple.mail"},
                                                                              {"Notes", "com.apple.Notes"},
                                                                              {"Safari", "com.apple.Safari"},
                                                                              {"Velmor", "com.velmor.Velmor"}})
            sim::BundleWriter::write(sim.resolvePath(QStringLiteral("/Applications/%1.app").arg(name)), {id, name, {}});
        // The fields here run name, bundle ID, path, while InstalledApp in the filter test runs
        // name, path, bundle ID. They are all strings, so a swap would still compile. No bundle is
        // written for Gone, which makes it the uninstalled entry.
        SwitcherSettings::saveGlobalIgnoredApps({{QStringLiteral("Safari"), QStringLiteral("com.apple.Safari"), QStringLiteral("/Applications/Safari.app")},
                                                 {QStringLiteral("Gone"), QStringLiteral("com.example.gone"), QStringLiteral("/Applications/Gone.app")}});
        env.settle();
    }

    std::unique_ptr<IgnoredAppsPickerDialog> open()
    {
        // The callback captures the fixture, so the dialog must not outlive the test.
        auto dialog = std::make_unique<IgnoredAppsPickerDialog>([this] { ++dismissed; });
        return dialog;
    }
    int dismissed = 0;
};

TEST_F(IgnoredAppsPickerDialogTest, ListsInstalledAppsButOursAndKeepsStoredEntriesOfUninstalledApps)
{
    auto dialog = open();
    EXPECT_TRUE(dialog->isLoading());
    env.advance(1.0);
    ASSERT_FALSE(dialog->isLoading());
    // By name, the system's Finder included; never our own app.
    EXPECT_EQ(bundleIDs(dialog->allApps()), (QStringList{"com.apple.finder", "com.apple.mail", "com.apple.Notes", "com.apple.Safari"}));
    EXPECT_THAT(dialog->selectedBundleIDs(), ElementsAre("com.apple.Safari", "com.example.gone"));
    EXPECT_EQ(bundleIDs(dialog->retainedApps()), QStringList{"com.example.gone"});

    // Ticked in another order than the list's; one hidden by the search when saved.
    dialog->toggle(QStringLiteral("com.apple.Notes"));
    dialog->toggle(QStringLiteral("com.apple.mail"));
    dialog->toggle(QStringLiteral("com.apple.Safari"));
    // Mail stays ticked though this text filters it out: the save goes by the ticks, not by the
    // visible rows.
    typeKeys(dialog->searchField(), QStringLiteral("note"));
    dialog->save();
    // Mail precedes Notes as in the list, although Notes was ticked first. Safari's toggle
    // unticked it, and the retained entry comes last: 2 ticked and 1 retained make the 3 in the
    // log.
    EXPECT_EQ(bundleIDs(SwitcherSettings::storedGlobalIgnoredApps()),
              (QStringList{"com.apple.mail", "com.apple.Notes", "com.example.gone"}));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[GlobalIgnoredApps] 保存忽略 App 数量=3")));
    EXPECT_EQ(dismissed, 1);
}

TEST_F(IgnoredAppsPickerDialogTest, SaveBeforeTheScanAnswersKeepsEveryStoredEntry)
{
    auto dialog = open();
    ASSERT_TRUE(dialog->isLoading());
    // No installed apps are known yet to match the stored ones against. Taking that for an empty
    // choice would wipe the settings.
    dialog->save();
    EXPECT_EQ(bundleIDs(SwitcherSettings::storedGlobalIgnoredApps()), (QStringList{"com.apple.Safari", "com.example.gone"}));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[GlobalIgnoredApps] 保存忽略 App 数量=2")));
}

TEST_F(IgnoredAppsPickerDialogTest, CancelStoresNothing)
{
    auto dialog = open();
    env.advance(1.0);
    dialog->toggle(QStringLiteral("com.apple.mail"));
    dialog->cancel();
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(bundleIDs(SwitcherSettings::storedGlobalIgnoredApps()), (QStringList{"com.apple.Safari", "com.example.gone"}));
}

TEST(IgnoredAppsFilterTest, SearchMatchesNamesAndBundleIDsCaseInsensitivelyNeverPaths)
{
    const std::vector<InstalledApp> apps{{QStringLiteral("Mail"), QStringLiteral("/Applications/Mail.app"), QStringLiteral("com.apple.mail")},
                                         {QStringLiteral("Notes"), QStringLiteral("/Applications/Notes.app"), QStringLiteral("com.apple.Notes")},
                                         {QStringLiteral("Zed"), QStringLiteral("/Applications/Utilities/Zed.app"), QStringLiteral("dev.zed")}};
    struct Case {
        const char* search;
        QStringList shown;
    };
    // Blanks around the text are trimmed, so three spaces filter nothing out. Utilities occurs in
    // Zed's path alone and must therefore find nothing.
    const Case cases[] = {
        {"", {"com.apple.mail", "com.apple.Notes", "dev.zed"}},
        {"   ", {"com.apple.mail", "com.apple.Notes", "dev.zed"}},
        {" COM.APPLE ", {"com.apple.mail", "com.apple.Notes"}},
        {"zED", {"dev.zed"}},
        {"Utilities", {}},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        EXPECT_EQ(bundleIDs(IgnoredAppsPickerDialog::filter(apps, QString::fromUtf8(c.search))), c.shown);
    }
}

} // namespace
} // namespace velmor::test
