/*
 * Covers how the store reads its saved list and the auto-listen switch, what it repairs and writes
 * back while loading, and how it sorts. Raw JSON or an encoded list goes into the defaults first,
 * and obtaining the shared store then triggers the load. Loading fills in missing fields, numbers
 * manual entries that have no date, and saves when that changed something or has to be repeated.
 * The sorting tests call the static function directly and need no stored data.
 */
#include "launcher/DockAppStore.h"

#include "launcher/LauncherTestSupport.h"
#include "platform/defaults/Defaults.h"
#include "platform/json/JsonCoding.h"
#include "support/CapabilityOverlay.h"
#include "support/SimEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gmock/gmock.h>

namespace velmor {
namespace {

using ::testing::ElementsAre;
using test::autoApp;
using test::batchApp;
using test::bundleIDs;
using test::manualApp;

// Parses the saved bytes as plain JSON, so the tests can look at the written keys and values
// without going through the app's own decoding.
QJsonArray storedArray() { return QJsonDocument::fromJson(test::storedAppsData()).array(); }

class DockAppStoreTest : public test::SimTest {};

TEST_F(DockAppStoreTest, NothingStoredLoadsEmptyWritesNothingAndAutoListenIsOn)
{
    DockAppStore& store = DockAppStore::shared();
    EXPECT_TRUE(store.apps.empty());
    EXPECT_TRUE(store.autoListenEnabled);
    // Loading must not create the key: an absent list and a saved empty one remain different
    // states.
    EXPECT_FALSE(defaults::exists(QStringLiteral("velmor.addedApps")));
}

TEST_F(DockAppStoreTest, AutoListenFlagOfAnotherTypeCountsAsOn)
{
    // An integer 0 is not a boolean, so it is passed over and the default, on, applies. Only a
    // stored boolean false switches auto-listen off.
    defaults::set(QStringLiteral("app.dockAutoListen"), platform::Value(0));
    EXPECT_TRUE(DockAppStore::shared().autoListenEnabled);
}

TEST_F(DockAppStoreTest, WithoutASystemDockAutoListenIsOffAndTheStoredSwitchIsKept)
{
    // The missing Dock is simulated for as long as this object lives, which here is the rest of
    // the test.
    test::CapabilityOverlay noDock({{system::Capability::systemDock, false}});
    EXPECT_FALSE(DockAppStore::shared().autoListenEnabled);
    defaults::set(QStringLiteral("app.dockAutoListen"), platform::Value(true));
    // A new store is constructed because the shared one has already read its setting; this one
    // loads while true is stored and still reports off.
    EXPECT_FALSE(DockAppStore().autoListenEnabled);
    // The stored choice is left as it was, so it applies again on a system that has a Dock.
    EXPECT_EQ(defaults::boolean(QStringLiteral("app.dockAutoListen")), true);
}

TEST_F(DockAppStoreTest, StoredFalseTurnsAutoListenOff)
{
    defaults::set(QStringLiteral("app.dockAutoListen"), platform::Value(false));
    EXPECT_FALSE(DockAppStore::shared().autoListenEnabled);
}

TEST_F(DockAppStoreTest, OldRecordLoadsAsManualEntryWithoutKeyAndIsWrittenBackWithAllNineKeys)
{
    // Covers two things an older record may hold: slashes escaped in JSON and a key the store does
    // not know, which is ignored. Fields missing from the record get defaults.
    test::storeAppsJson(R"([{"name":"Mail","bundleID":"com.apple.mail","path":"\/Applications\/Mail.app","extra":1},
                            {"name":"Notes","bundleID":"com.apple.Notes","path":"/Applications/Notes.app"}])");
    DockAppStore& store = DockAppStore::shared();
    ASSERT_EQ(store.apps.size(), 2u);
    const DockApp& mail = store.apps[0];
    EXPECT_EQ(mail.path, QStringLiteral("/Applications/Mail.app"));
    EXPECT_EQ(mail.source, DockApp::Source::manual);
    EXPECT_FALSE(mail.hasHotkey());
    EXPECT_EQ(mail.keyDisplay, QString());
    EXPECT_FALSE(mail.autoOwned);
    // Numbered in list order: the first keeps 0, the second gets 1.
    EXPECT_EQ(store.apps[0].dateAdded, 0);
    EXPECT_EQ(store.apps[1].dateAdded, 1);

    const QJsonObject written = storedArray().at(0).toObject();
    // The unknown key is gone and the missing ones were added, so the written record has the full
    // current set.
    EXPECT_THAT(written.keys(), ::testing::UnorderedElementsAre("name", "bundleID", "path", "keyCode", "modifiers",
                                                                "keyDisplay", "source", "dateAdded", "autoOwned"));
    EXPECT_EQ(written.value("source").toString(), QStringLiteral("manual"));
    // Slashes are written escaped, so the check runs on the raw bytes; a parsed value would no
    // longer show the difference.
    EXPECT_TRUE(test::storedAppsData().contains(R"("\/Applications\/Mail.app")"));
}

TEST_F(DockAppStoreTest, RoundTripKeepsEveryField)
{
    DockApp app = test::withKey(autoApp(QStringLiteral("com.apple.Safari")), 18, 0x100000);
    app.keyDisplay = QStringLiteral("⌘1");
    app.autoOwned = true;
    // The date is not zero and the manual entry already stands last, so loading neither renumbers
    // nor reorders and the comparison tests the coding alone.
    DockApp manual = manualApp(QStringLiteral("com.apple.mail"), 1234.5);
    const QByteArray bytes = json::encodeList(std::vector<DockApp>{app, manual}, [](const DockApp& a) { return a.toJson(); });
    test::storeAppsJson(bytes);
    EXPECT_THAT(DockAppStore::shared().apps, ElementsAre(app, manual));
}

TEST(DockAppStoreLoadTest, UnreadableListLoadsEmptyAndIsLeftUntouchedAtStart)
{
    // One faulty record makes the whole list unreadable instead of being skipped. The key code
    // 70000 fails because it exceeds 65535, the most a 16-bit value can hold.
    const std::vector<QByteArray> unreadable = {
        "not json",
        R"({"name":"Mail"})",
        R"([{"name":"Mail","path":"/Applications/Mail.app"}])",                            // bundleID missing
        R"([{"name":"Mail","bundleID":"com.apple.mail","path":"/A.app","source":"dock"}])", // unknown source
        R"([{"name":"Mail","bundleID":"com.apple.mail","path":"/A.app","keyCode":70000}])", // out of range
        R"([{"name":"Mail","bundleID":"com.apple.mail","path":"/A.app","keyCode":"18"}])",  // mistyped
        R"([{"name":"Mail","bundleID":"com.apple.mail","path":"/A.app","autoOwned":1}])",   // mistyped
    };
    for (const QByteArray& bytes : unreadable) {
        SCOPED_TRACE(bytes.toStdString());
        // A new environment for each case gives each one a store that loads from scratch; it has
        // to exist before the bytes are stored.
        test::SimEnvironment env;
        test::storeAppsJson(bytes);
        EXPECT_TRUE(DockAppStore::shared().apps.empty());
        // Loading leaves the bytes alone, so nothing is lost just by starting with a list that
        // can't be decoded.
        EXPECT_EQ(test::storedAppsData(), bytes);
    }
}

TEST_F(DockAppStoreTest, ManualEntriesWithoutDateAreNumberedAndTheListIsWrittenAtEveryStart)
{
    test::storeAppsJson(json::encodeList(std::vector<DockApp>{manualApp("com.a"), manualApp("com.b"), manualApp("com.c")},
                                         [](const DockApp& a) { return a.toJson(); }));
    DockAppStore& store = DockAppStore::shared();
    EXPECT_THAT(bundleIDs(store.apps), ElementsAre("com.a", "com.b", "com.c"));
    // The number given is the position in the list, counted from 0, so the second entry gets 1 and
    // the third 2.
    EXPECT_EQ(store.apps[1].dateAdded, 1);
    EXPECT_EQ(store.apps[2].dateAdded, 2);
    EXPECT_EQ(storedArray().at(2).toObject().value("dateAdded").toDouble(), 2);

    // The first entry keeps 0, so the next start numbers it again and writes again.
    int writes = 0;
    const int tap = defaults::addWriteTap([&](const QString& key, const auto&) {
        if (key == QLatin1String("velmor.addedApps")) ++writes;
    });
    // Runs the loading step again on the same store, as the next start would. Zero means no date,
    // and the first entry is numbered 0, so it still counts as undated.
    store.normalizeLoadedApps();
    defaults::removeWriteTap(tap);
    EXPECT_EQ(writes, 1);
}

TEST_F(DockAppStoreTest, AnOrderedListWithDatesIsNotWrittenAtStart)
{
    // The batch entry precedes the manual one and the manual one has a date, so nothing needs
    // repair. The missing date of the batch entry does not lead to a write.
    test::storeAppsJson(json::encodeList(std::vector<DockApp>{batchApp("com.b"), manualApp("com.m", 10)},
                                         [](const DockApp& a) { return a.toJson(); }));
    const QByteArray before = test::storedAppsData();
    int writes = 0;
    // Counts writes to every key, so the load must not save the switch or anything else either.
    const int tap = defaults::addWriteTap([&](const QString&, const auto&) { ++writes; });
    DockAppStore::shared();
    defaults::removeWriteTap(tap);
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(test::storedAppsData(), before);
}

TEST(DockAppStoreSortTest, OrdersBatchAndAutoByDockThenManualByDateOrPosition)
{
    struct Case {
        const char* name;
        std::vector<DockApp> input;
        QStringList dockOrder;
        std::vector<QString> expected;
    };
    // In the first case B and A follow the Dock order, C is not in it and comes after them, and
    // the manual M ends up last. In the case with 5, 0 and 3, zero is compared with five by
    // position and stays; three is then compared with zero, again by position, and stops there, so
    // it never meets five.
    const std::vector<Case> cases = {
        {"dock order decides, others after, manual last",
         {autoApp("C"), autoApp("A"), batchApp("B"), manualApp("M", 1)},
         {"B", "A"},
         {"B", "A", "C", "M"}},
        {"empty dock order keeps non-manual input order",
         {autoApp("C"), manualApp("M", 1), batchApp("B"), autoApp("A")},
         {},
         {"C", "B", "A", "M"}},
        {"manual by date when both are known", {manualApp("X", 30), manualApp("Y", 10), manualApp("Z", 20)}, {}, {"Y", "Z", "X"}},
        {"an unknown date compares by position: 5, 0, 3 stays", {manualApp("five", 5), manualApp("zero", 0), manualApp("three", 3)}, {}, {"five", "zero", "three"}},
        {"a repeated identifier in the dock order keeps its first position", {batchApp("A"), batchApp("B")}, {"B", "A", "B"}, {"B", "A"}},
        {"ties keep input order", {autoApp("A"), autoApp("A"), manualApp("M", 3), manualApp("N", 3)}, {"A"}, {"A", "A", "M", "N"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bundleIDs(DockAppStore::sortApps(c.input, c.dockOrder)), c.expected);
    }
}

TEST(DockAppStoreSortTest, LongManualListsFollowTheSameInsertionRule)
{
    // Mixed known and unknown dates over 100 entries: the rule is no strict weak ordering, so only
    // the insertion procedure defines the result. Reference: the procedure written out plainly.
    std::vector<DockApp> input;
    // Each third entry has no date; the others get dates from 904 to 999 in mixed order, none of
    // them 0, so known and unknown dates meet throughout the list.
    for (int i = 0; i < 100; ++i) input.push_back(manualApp(QStringLiteral("app%1").arg(i), (i % 3 == 0) ? 0 : 1000 - i * 7 % 97));
    // Each entry keeps its input position, because the rule falls back on it whenever one of two
    // dates is missing.
    std::vector<std::pair<DockApp, size_t>> reference;
    for (size_t i = 0; i < input.size(); ++i) reference.emplace_back(input[i], i);
    for (size_t i = 1; i < reference.size(); ++i) {
        for (size_t j = i; j > 0; --j) {
            const auto& a = reference[j];
            const auto& b = reference[j - 1];
            // Dates decide if both are known, otherwise the input positions do. For the first
            // three entries: app1 (993) stays behind the undated app0 by position; app2 (986)
            // passes app1 by date and stops at app0, giving app0, app2, app1.
            const bool before = (a.first.dateAdded != 0 && b.first.dateAdded != 0) ? a.first.dateAdded < b.first.dateAdded
                                                                                    : a.second < b.second;
            // The entry stops at the first neighbour it does not precede, even if an entry further
            // ahead has a later date. This is why a library sort could give another order.
            if (!before) break;
            std::swap(reference[j], reference[j - 1]);
        }
    }
    std::vector<QString> expected;
    for (const auto& [app, position] : reference) expected.push_back(app.bundleID);
    EXPECT_EQ(bundleIDs(DockAppStore::sortApps(input, {})), expected);
}

} // namespace
} // namespace velmor
