/*
 * Checks the free functions that write, remove, read and observe settings, against stores in
 * memory instead of a file. A MemoryDomains puts a pair of stores in place while it lives: writes
 * go to its application store, and reads look there first and then in the global one. A change
 * made on the main thread calls the observers before the write returns. One made on a worker queue
 * is announced on a later main turn, so those tests run the virtual environment before they look
 * at the result.
 */
#include "platform/defaults/Defaults.h"

#include "platform/Diagnostics.h"
#include "platform/defaults/MemoryDomains.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace velmor::defaults {
namespace {

using platform::Date;
using platform::ValueArray;
using platform::ValueDict;

class DefaultsTest : public ::testing::Test {
protected:
    dispatch::VirtualTimeEnvironment env;
    MemoryDomains domains;
};

TEST_F(DefaultsTest, ConversionsFollowThePlatform)
{
    struct Case {
        const char* name;
        Value stored;
        std::optional<QString> string;
        // Fractions are cut toward zero, so -2.9 gives -2, and a number that is too large, such as
        // 1e30, stops at INT64_MAX. Text counts by the number it starts with after blanks, so
        // 42abc gives 42, and text without one gives 0.
        int64_t integer;
        double doubleValue;
        // Looser than flag: numbers other than zero are true, and so are the texts YES and true,
        // while abc and 0 are false.
        bool boolValue;
        // Has a value just for a bool or a number that is exactly 0 or 1. The number 25 and the
        // text 0 give none, so a caller's own default applies.
        std::optional<bool> flag;
    };
    const std::optional<QString> noText;
    const std::optional<bool> noFlag;
    const Case cases[] = {
        {"integer 25", 25, QStringLiteral("25"), 25, 25, true, noFlag},
        {"integer 1", 1, QStringLiteral("1"), 1, 1, true, true},
        {"integer 0", 0, QStringLiteral("0"), 0, 0, false, false},
        {"negative integer", -7, QStringLiteral("-7"), -7, -7, true, noFlag},
        {"double 2.9", 2.9, QStringLiteral("2.9"), 2, 2.9, true, noFlag},
        {"double -2.9", -2.9, QStringLiteral("-2.9"), -2, -2.9, true, noFlag},
        {"double 1.0", 1.0, QStringLiteral("1"), 1, 1, true, true},
        {"double 0.0", 0.0, QStringLiteral("0"), 0, 0, false, false},
        {"double above the integer range", 1e30, QStringLiteral("1e+30"), INT64_MAX, 1e30, true, noFlag},
        {"bool true", true, noText, 1, 1, true, true},
        {"bool false", false, noText, 0, 0, false, false},
        {"text with a leading integer", "42abc", QStringLiteral("42abc"), 42, 42, true, noFlag},
        {"text with blanks and a sign", "  -7", QStringLiteral("  -7"), -7, -7, true, noFlag},
        {"text with a fraction", "2.5", QStringLiteral("2.5"), 2, 2.5, true, noFlag},
        {"text of an overflowing integer", "99999999999999999999", QStringLiteral("99999999999999999999"), INT64_MAX,
         1e20, true, noFlag},
        {"text without a number", "abc", QStringLiteral("abc"), 0, 0, false, noFlag},
        {"text YES", "YES", QStringLiteral("YES"), 0, 0, true, noFlag},
        {"text true", "true", QStringLiteral("true"), 0, 0, true, noFlag},
        {"text 0", "0", QStringLiteral("0"), 0, 0, false, noFlag},
        {"data", QByteArray("12"), noText, 0, 0, false, noFlag},
        {"date", Date{5}, noText, 0, 0, false, noFlag},
        {"array", ValueArray{Value(1)}, noText, 0, 0, false, noFlag},
        {"dictionary", ValueDict{{QStringLiteral("a"), Value(1)}}, noText, 0, 0, false, noFlag},
    };
    const QString key = QStringLiteral("test.value");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set(key, c.stored);
        EXPECT_EQ(object(key), c.stored);
        EXPECT_EQ(string(key), c.string);
        EXPECT_EQ(integer(key), c.integer);
        EXPECT_DOUBLE_EQ(doubleValue(key), c.doubleValue);
        EXPECT_EQ(boolValue(key), c.boolValue);
        EXPECT_EQ(flag(key), c.flag);
    }
}

// These readers convert nothing, unlike the ones above: the number 1 is true through flag but none
// through boolean.
TEST_F(DefaultsTest, TypedReadersAnswerNoneForOtherKinds)
{
    struct Case {
        const char* name;
        Value stored;
        std::optional<bool> boolean;
        std::optional<QByteArray> data;
        // One element that is not a string turns the whole list into none, whereas an empty array
        // is a valid empty list.
        std::optional<QStringList> stringArray;
    };
    const Case cases[] = {
        {"bool", true, true, std::nullopt, std::nullopt},
        {"number 1 is not a bool", 1, std::nullopt, std::nullopt, std::nullopt},
        {"text is not a bool", "true", std::nullopt, std::nullopt, std::nullopt},
        {"data", QByteArray("[]"), std::nullopt, QByteArray("[]"), std::nullopt},
        {"text is not data", "[]", std::nullopt, std::nullopt, std::nullopt},
        {"strings", ValueArray{Value("en"), Value("zh-Hans")}, std::nullopt, std::nullopt,
         QStringList{QStringLiteral("en"), QStringLiteral("zh-Hans")}},
        {"empty array", ValueArray{}, std::nullopt, std::nullopt, QStringList{}},
        {"array holding a number", ValueArray{Value("en"), Value(1)}, std::nullopt, std::nullopt, std::nullopt},
        {"a single string is not a list", "en", std::nullopt, std::nullopt, std::nullopt},
    };
    const QString key = QStringLiteral("test.value");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set(key, c.stored);
        EXPECT_EQ(boolean(key), c.boolean);
        EXPECT_EQ(data(key), c.data);
        EXPECT_EQ(stringArray(key), c.stringArray);
    }
}

TEST_F(DefaultsTest, MissingAndMistypedValuesReadAsTheCallersDefault)
{
    const QString key = QStringLiteral("switcher.showSingleWindowPanel");
    EXPECT_FALSE(exists(key));
    EXPECT_EQ(boolean(key).value_or(true), true);
    EXPECT_EQ(integer(key), 0);
    EXPECT_EQ(string(key), std::nullopt);

    // A flag stored as text, as an older build or a hand edit might leave it.
    domains.application.set(key, Value("false"));
    EXPECT_TRUE(exists(key));
    // The text false is not taken for the bool false: both readers answer none, and the caller's
    // true stands.
    EXPECT_EQ(boolean(key).value_or(true), true);
    EXPECT_EQ(flag(key).value_or(true), true);
    // Reading never rewrites the stored value.
    EXPECT_EQ(domains.application.get(key), Value("false"));
}

TEST_F(DefaultsTest, ApplicationDomainComesBeforeTheGlobalDomain)
{
    const QString repeat = QStringLiteral("InitialKeyRepeat");
    domains.global.set(repeat, Value(15));
    EXPECT_EQ(string(repeat), QStringLiteral("15"));
    EXPECT_EQ(integer(repeat), 15);

    set(repeat, Value(30));
    EXPECT_EQ(integer(repeat), 30);
    EXPECT_EQ(domains.global.get(repeat), Value(15));

    // A mistyped value in the application domain hides the global one: the first found is the one read.
    set(repeat, ValueArray{});
    EXPECT_EQ(string(repeat), std::nullopt);

    // Removes the entry of the application domain alone, so the global 15 shows through again.
    remove(repeat);
    EXPECT_EQ(integer(repeat), 15);
}

TEST_F(DefaultsTest, NoneRemovesAndUnstorableKindsAreRefused)
{
    QStringList reports;
    platform::setReportSink([&](const QString& line) { reports.append(line); });
    const QString key = QStringLiteral("test.value");

    set(key, Value(3));
    set(key, Value());
    EXPECT_FALSE(exists(key));

    set(key, Value(3));
    set(key, Value(ValueArray{Value(1), Value(platform::Size{1, 2})}));
    // One unstorable element is enough to refuse the whole array: the 3 stays, and the refusal is
    // the one report made in this test.
    EXPECT_EQ(object(key), Value(3));
    EXPECT_EQ(reports.size(), 1);
    platform::setReportSink({});
}

// --- Change notification ---

TEST_F(DefaultsTest, WriteOnMainNotifiesBeforeSetReturns)
{
    const QString key = QStringLiteral("switcher.panelTheme");
    int calls = 0;
    Observation observation(observe(key, [&] { ++calls; }));

    set(key, Value("dark"));
    EXPECT_EQ(calls, 1);

    // Another key, or the same value again, is no change of this key.
    set(QStringLiteral("switcher.other"), Value(1));
    set(key, Value("dark"));
    EXPECT_EQ(calls, 1);

    // The first remove changes the value and raises the count to 2; the second finds nothing to
    // remove and stays silent.
    remove(key);
    EXPECT_EQ(calls, 2);
    remove(key);
    EXPECT_EQ(calls, 2);
    // Nothing was left queued: on the main thread the handlers run inside set and remove
    // themselves.
    EXPECT_EQ(env.pendingTaskCount(), 0u);
}

TEST_F(DefaultsTest, RowsBoundToOneKeyFollowEachOther)
{
    // Two rows showing the same setting: when one writes, the other shows the new value at once.
    const QString key = QStringLiteral("app.showDock");
    std::optional<bool> rowA = boolean(key), rowB = boolean(key);
    // The handlers read the key again instead of being given the value, so it must already be
    // stored when they are called.
    Observation a(observe(key, [&] { rowA = boolean(key); }));
    Observation b(observe(key, [&] { rowB = boolean(key); }));

    set(key, Value(false));
    EXPECT_EQ(rowA, false);
    EXPECT_EQ(rowB, false);

    set(key, Value(true));
    EXPECT_EQ(rowA, true);
    EXPECT_EQ(rowB, true);
}

TEST_F(DefaultsTest, WriteOffMainNotifiesOnTheNextMainTurn)
{
    const QString key = QStringLiteral("switcher.thumbnailQuality");
    std::vector<std::optional<int64_t>> seenOnMain;
    Observation observation(observe(key, [&] {
        EXPECT_TRUE(dispatch::isMainThread());
        // object is asked first because integer gives 0 for a missing key, which would make a
        // removal look like a stored zero.
        seenOnMain.push_back(object(key) ? std::optional(integer(key)) : std::nullopt);
    }));

    // Starts as true so that the check below fails if the worker never runs.
    bool notifiedBeforeWorkerContinued = true;
    std::optional<int64_t> readOnWorker;
    dispatch::queue(QStringLiteral("test.writer")).async([&] {
        set(key, Value(3));
        notifiedBeforeWorkerContinued = !seenOnMain.empty();
        readOnWorker = integer(key);
    });
    // Runs the worker's block and then the main turn that its write asked for.
    env.runUntilIdle();

    EXPECT_FALSE(notifiedBeforeWorkerContinued);
    EXPECT_EQ(readOnWorker, 3);
    EXPECT_EQ(seenOnMain, (std::vector<std::optional<int64_t>>{3}));
}

TEST_F(DefaultsTest, RemovedObserversAreNeverCalled)
{
    const QString key = QStringLiteral("switcher.enabled");
    std::vector<QString> calls;
    int second = 0;
    // The second id is captured by reference: it is filled in below, after this handler is
    // registered but before the first write calls it. This observer runs ahead of the second one,
    // so the removal has to take effect within the same round of calls.
    Observation first(observe(key, [&] {
        calls.push_back(QStringLiteral("first"));
        unobserve(second); // removing a later observer from inside a handler
    }));
    second = observe(key, [&] { calls.push_back(QStringLiteral("second")); });

    set(key, Value(true));
    EXPECT_EQ(calls, std::vector<QString>{QStringLiteral("first")});

    // An off-main write is announced later; an observer gone by then is not called.
    calls.clear();
    dispatch::queue(QStringLiteral("test.writer")).async([&] { set(key, Value(false)); });
    first.reset();
    env.runUntilIdle();
    EXPECT_TRUE(calls.empty());
}

// A tap differs from an observer: writing 1 again is passed on too, and a removal arrives as
// nullopt. The last set comes after the tap is taken out, so three entries are expected.
TEST_F(DefaultsTest, WriteTapsSeeEveryWrite)
{
    std::vector<std::pair<QString, std::optional<Value>>> writes;
    const int tap = addWriteTap([&](const QString& key, const std::optional<Value>& value) {
        writes.emplace_back(key, value);
    });
    set(QStringLiteral("a"), Value(1));
    set(QStringLiteral("a"), Value(1));
    remove(QStringLiteral("a"));
    removeWriteTap(tap);
    set(QStringLiteral("a"), Value(2));

    const std::vector<std::pair<QString, std::optional<Value>>> expected{
        {QStringLiteral("a"), Value(1)}, {QStringLiteral("a"), Value(1)}, {QStringLiteral("a"), std::nullopt}};
    EXPECT_EQ(writes, expected);
}

// A plain TEST without the fixture, so no VirtualTimeEnvironment exists here. With no observer of
// the key, a write has nothing to deliver and must not need the main loop.
TEST(DefaultsWithoutMainLoopTest, UnobservedWritesNeedNoExecutor)
{
    // A tool or a pure test writes settings with no dispatch executor installed.
    MemoryDomains domains;
    set(QStringLiteral("test.value"), Value(1));
    remove(QStringLiteral("test.value"));
    set(QStringLiteral("test.value"), Value(2));
    EXPECT_EQ(integer(QStringLiteral("test.value")), 2);
}

TEST(DefaultsDomainsTest, EachInstalledPairIsFreshAndTheFallbackReturns)
{
    const QString key = QStringLiteral("test.isolated");
    {
        MemoryDomains first;
        first.application.set(key, Value(1));
        EXPECT_EQ(integer(key), 1);
        {
            // The newer pair hides the older one completely while it lives, and its end puts the
            // older one back, which is why the key reads as 1 again after this block.
            MemoryDomains second;
            EXPECT_FALSE(exists(key));
        }
        EXPECT_EQ(integer(key), 1);
    }
    // With both pairs gone none is installed, yet reading still works and does not find the key.
    EXPECT_EQ(installedDomains(), (std::pair<Store*, Store*>{nullptr, nullptr}));
    EXPECT_FALSE(exists(key));
}

} // namespace
} // namespace velmor::defaults
