/*
 * Tests the stored settings that keep windows out of the switcher: ignored apps, exclusion rules,
 * and drafts captured from a window. Lists are written to the defaults either through
 * SwitcherSettings or as raw values, then read back and compared as objects and often also byte
 * for byte. The helpers build a window, a rule and a draft that agree by default (same app, 800 by
 * 600, layer 0), so a case states only what differs. Rules are finally matched against such
 * windows, first one by one and then as a stored list behind its on/off switch.
 */
#include "services/StoredRecordList.h"
#include "services/SwitcherSettings.h"

#include "model/AXWindowInfo.h"
#include "platform/defaults/Defaults.h"
#include "platform/sim/MemoryPasteboard.h"
#include "platform/system/Pasteboard.h"
#include "platform/system/System.h"
#include "platform/windowserver/Constants.h"
#include "support/CardInfo.h"
#include "support/SimEnvironment.h"

#include <QJsonDocument>

namespace velmor {

// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads stand in the namespace
// of their types and outside the unnamed one below. They make a failed comparison of lists
// readable.
void PrintTo(const GlobalIgnoredApp& a, std::ostream* os)
{
    *os << "{" << a.name.toStdString() << ", " << a.bundleID.toStdString() << ", " << a.path.toStdString() << "}";
}
// Prints a draft as its compact JSON, so a mismatch shows the differing field by its key.
void PrintTo(const WindowExclusionDraft& d, std::ostream* os)
{
    *os << QJsonDocument(d.toJson()).toJson(QJsonDocument::Compact).toStdString();
}

namespace {

using platform::Value;
using platform::ValueDict;

// Written in lower case here, while the stored form is expected in upper case.
const QUuid kRuleId = QUuid::fromString(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));

// Describes a window for card(). Cases set fields by designated initializers, which must follow
// the order of declaration, so moving a field breaks them. An empty optional leaves the entry out
// altogether.
struct CardSpec {
    std::optional<QString> bundleID = QStringLiteral("com.example.mail");
    QString title = QStringLiteral("Inbox");
    std::optional<double> width = 800;
    std::optional<double> height = 600;
    // A Value and not a number, so that a case can store a layer of the wrong type, such as the
    // text "0".
    std::optional<Value> layer = Value(0);
    // When false the window carries no info dictionary, and width, height and layer above have no
    // effect.
    bool info = true;
    uint32_t wid = 101;
};

AXWindowInfo card(const CardSpec& spec)
{
    AXWindowInfo window;
    window.title = spec.title;
    window.windowID = spec.wid;
    window.owner.pid = 501;
    window.owner.bundleID = spec.bundleID;
    window.owner.appName = QStringLiteral("Mail");
    if (spec.info) {
        ValueDict info;
        // The position is always present, so a window without width and height still has a bounds
        // dictionary; a missing size is thus a different case from missing info.
        ValueDict bounds{{windowserver::kCGWindowBoundsX, Value(10.0)}, {windowserver::kCGWindowBoundsY, Value(20.0)}};
        if (spec.width) bounds[windowserver::kCGWindowBoundsWidth] = Value(*spec.width);
        if (spec.height) bounds[windowserver::kCGWindowBoundsHeight] = Value(*spec.height);
        info[windowserver::kCGWindowBounds] = Value(bounds);
        if (spec.layer) info[windowserver::kCGWindowLayer] = *spec.layer;
        window.cgWindowInfo = info;
    }
    return window;
}

// Starts from an enabled rule that carries only an app name, which by itself matches nothing, and
// lets `edit` add the criteria. Each call makes a new id, so two rules built alike are still
// different.
WindowExclusionRule rule(std::function<void(WindowExclusionRule&)> edit)
{
    WindowExclusionRule r;
    r.id = QUuid::createUuid();
    r.appName = QStringLiteral("Mail");
    r.titleMatch = WindowExclusionTitleMatch::equal;
    edit(r);
    return r;
}

// Two drafts with the same title and width describe the same window but have different ids, which
// is what the test of repeated drafts needs.
WindowExclusionDraft draft(const QString& title, std::optional<int64_t> width = 800)
{
    WindowExclusionDraft d;
    d.id = QUuid::createUuid();
    d.bundleID = QStringLiteral("com.example.mail");
    d.appName = QStringLiteral("Mail");
    d.title = title;
    d.width = width;
    d.height = 600;
    d.windowLayer = 0;
    d.windowID = 101;
    // Not a whole second, so that saving and reading back has a fraction to preserve.
    d.capturedAt = platform::Date{700000000.5};
    return d;
}

// Gives empty bytes when the key holds no data, so a missing value shows up as a failed
// comparison.
QByteArray storedData(const QString& key) { return defaults::data(key).value_or(QByteArray()); }

class WindowExclusionTest : public test::SimTest {};

// --- Ignored apps ---

TEST_F(WindowExclusionTest, OwnAppHeadsTheIgnoredListAndIsNeverStored)
{
    // The path is taken from the running process, as currentApp() is expected to do, and not
    // written out here.
    const GlobalIgnoredApp own{"Velmor", "com.velmor.Velmor", system::processInfo().bundlePath};
    ASSERT_EQ(GlobalIgnoredApp::currentApp(), own);
    // Nothing is stored yet, so the list consists of the app's own entry alone.
    EXPECT_EQ(SwitcherSettings::globalIgnoredApps(), std::vector<GlobalIgnoredApp>{own});
    EXPECT_EQ(SwitcherSettings::ignoredBundleIDs(), QSet<QString>{"com.velmor.Velmor"});

    const GlobalIgnoredApp notes{"Notes", "com.example.notes", "/Applications/Notes.app"};
    const GlobalIgnoredApp mail{"Mail", "com.example.mail", "/Applications/Mail.app"};
    // Written past saveGlobalIgnoredApps(), which would remove the own entry. The list holds it in
    // the middle and Notes twice.
    defaults::set("switcher.globalPanelIgnoredApps",
                  StoredRecordList::encode(std::vector<GlobalIgnoredApp>{notes, own, mail, notes}));
    // Reading moves the own entry to the front, where it appears once, and leaves the other
    // repeats alone: four entries, but only three bundle identifiers in the set below.
    EXPECT_EQ(SwitcherSettings::globalIgnoredApps(), (std::vector<GlobalIgnoredApp>{own, notes, mail, notes}));
    EXPECT_EQ(SwitcherSettings::ignoredBundleIDs(),
              (QSet<QString>{"com.velmor.Velmor", "com.example.notes", "com.example.mail"}));

    // Saves exactly what was read, own entry included. The save takes it out again, so reading and
    // saving in turn does not pile it up in storage.
    SwitcherSettings::saveGlobalIgnoredApps(SwitcherSettings::globalIgnoredApps());
    EXPECT_EQ(SwitcherSettings::storedGlobalIgnoredApps(), (std::vector<GlobalIgnoredApp>{notes, mail, notes}));
    // Fixes the bytes: keys in alphabetical order, no spaces, and slashes written with a
    // backslash.
    EXPECT_EQ(storedData("switcher.globalPanelIgnoredApps"),
              R"([{"bundleID":"com.example.notes","name":"Notes","path":"\/Applications\/Notes.app"},)"
              R"({"bundleID":"com.example.mail","name":"Mail","path":"\/Applications\/Mail.app"},)"
              R"({"bundleID":"com.example.notes","name":"Notes","path":"\/Applications\/Notes.app"}])");
}

// Needs options that exist before the environment starts, so it builds its own instead of using
// the fixture. Without a bundle identifier there is no own entry to put in front.
TEST(WindowExclusionBareTest, WithoutABundleIdentifierTheStoredListIsUsedAsItIs)
{
    sim::Desktop::Options options;
    options.ownBundleId = QString();
    test::SimEnvironment env(options);
    const GlobalIgnoredApp notes{"Notes", "com.example.notes", "/Applications/Notes.app"};
    SwitcherSettings::saveGlobalIgnoredApps({notes});
    EXPECT_FALSE(GlobalIgnoredApp::currentApp());
    EXPECT_EQ(SwitcherSettings::globalIgnoredApps(), std::vector<GlobalIgnoredApp>{notes});
    EXPECT_EQ(SwitcherSettings::ignoredBundleIDs(), QSet<QString>{"com.example.notes"});
}

// --- Stored formats ---

TEST_F(WindowExclusionTest, RulesAreStoredAsTheDefaultEncoderWritesThem)
{
    // Height and window layer stay unset, and the expected text below has no keys for them: an
    // empty optional is left out and not written as null. A false `enabled` is written.
    WindowExclusionRule r;
    r.id = kRuleId;
    r.bundleID = "com.example.mail";
    r.appName = "Mail";
    r.titleText = "a/b";
    r.titleMatch = WindowExclusionTitleMatch::regex;
    r.width = 800;
    r.enabled = false;
    SwitcherSettings::saveExclusionRules({r});
    EXPECT_EQ(storedData("switcher.windowExclusion.rules"),
              R"([{"appName":"Mail","bundleID":"com.example.mail","enabled":false,)"
              R"("id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","titleMatch":"regex","titleText":"a\/b","width":800}])");
    EXPECT_EQ(SwitcherSettings::exclusionRules(), std::vector<WindowExclusionRule>{r});
}

// Rules added at the end of the stored list are written exactly as a save of the whole list would
// write them, whatever stood there: nothing, an empty list, rules, or an unreadable value (kept
// aside first, the list then taken as empty).
TEST_F(WindowExclusionTest, AppendedRulesAreStoredAsASaveOfTheWholeListWritesThem)
{
    const QString key = QStringLiteral("switcher.windowExclusion.rules");
    // The three rules fill different fields, so the bytes compared later cover a bundle, a title
    // with a slash and a width, and a layer of 0, which must not be mistaken for no layer.
    const WindowExclusionRule a = rule([](WindowExclusionRule& r) { r.bundleID = "com.a"; });
    const WindowExclusionRule b = rule([](WindowExclusionRule& r) {
        r.titleText = "a/b";
        r.width = 800;
    });
    const WindowExclusionRule c = rule([](WindowExclusionRule& r) { r.windowLayer = 0; });
    using Rules = std::vector<WindowExclusionRule>;
    struct Case {
        const char* what;
        // The raw value under the key before the call; empty means the key is absent.
        std::optional<Value> before;
        // The list the callback must be given, which is empty for the unreadable value.
        Rules stored;
        Rules added;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, {}, {a, b}},
        {"an empty list", Value(QByteArray("[]")), {}, {a}},
        {"two rules", Value(StoredRecordList::encode(Rules{a, b})), {a, b}, {c}},
        {"nothing added", Value(StoredRecordList::encode(Rules{a, b})), {a, b}, {}},
        {"unreadable", Value(QByteArray("rules")), {}, {c}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        defaults::remove(key);
        // The copy kept by an earlier row has to go as well, so that each row starts with neither
        // key set.
        defaults::remove(StoredRecordList::unreadableKey(key));
        if (t.before) defaults::set(key, *t.before);
        Rules seen;
        // The callback gets the list as stored and returns the rules to append; the call then
        // hands those same rules back.
        const Rules added = SwitcherSettings::appendExclusionRules([&](const Rules& stored) {
            seen = stored;
            return t.added;
        });
        EXPECT_EQ(seen, t.stored);
        EXPECT_EQ(added, t.added);
        Rules whole = t.stored;
        whole.insert(whole.end(), t.added.begin(), t.added.end());
        // Compares bytes, not only rules, so appending cannot drift from the format that encoding
        // the whole list gives.
        EXPECT_EQ(storedData(key), StoredRecordList::encode(whole));
        EXPECT_EQ(SwitcherSettings::exclusionRules(), whole);
    }
    // Holds because the unreadable row comes last. Each round begins by removing this key, so a
    // row added after it would take the copy away.
    EXPECT_EQ(defaults::object(StoredRecordList::unreadableKey(key)), Value(QByteArray("rules")));
}

// Decoding is all or nothing: one good record next to a bad one gives 0 and not 1.
TEST_F(WindowExclusionTest, AListWithOneBadRecordReadsAsEmpty)
{
    struct Case {
        const char* what;
        QByteArray json;
        size_t expected;
    };
    // The closing brace is left off on purpose, so that a row can append more fields and close the
    // object itself. Some rows append a key that is already there and count on the later value,
    // such as the title match "Contains", whose capital letter makes it unknown.
    const QByteArray good = R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","bundleID":"","appName":"",)"
                            R"("titleText":"x","titleMatch":"contains","enabled":true)";
    const std::vector<Case> cases = {
        {"good, unknown key ignored, null optional", "[" + good + R"(,"future":1,"width":null}])", 1},
        {"slash written plainly", "[" + good + R"(,"appName":"A/B"}])", 1},
        {"missing enabled", R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","bundleID":"","appName":"","titleText":"","titleMatch":"equal"}])", 0},
        {"unknown title match", "[" + good + R"(,"titleMatch":"Contains"}])", 0},
        {"width as text", "[" + good + R"(,"width":"800"}])", 0},
        {"width with a fraction", "[" + good + R"(,"width":800.5}])", 0},
        {"one good, one bad", "[" + good + "}," + good + R"(,"enabled":"yes"}])", 0},
        {"not an array", good + "}", 0},
        {"not JSON", "rules", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        defaults::set("switcher.windowExclusion.rules", Value(c.json));
        EXPECT_EQ(SwitcherSettings::exclusionRules().size(), c.expected);
    }
    defaults::set("switcher.windowExclusion.rules", Value(QString::fromUtf8(good))); // text, not data
    EXPECT_TRUE(SwitcherSettings::exclusionRules().empty());
    // The reads above met several unreadable values without logging. The report comes with the
    // save that replaces such a value, as the next test shows.
    EXPECT_TRUE(env.logLines().isEmpty()) << "reading stays silent";
}

TEST_F(WindowExclusionTest, AnUnreadableListIsKeptAsideBeforeTheNextSaveReplacesIt)
{
    // Valid JSON whose only record is bad, so it is the record that makes the list unreadable and
    // not the syntax.
    const QByteArray corrupt = R"([{"id":"not-a-uuid"}])";
    defaults::set("switcher.windowExclusion.drafts", Value(corrupt));
    EXPECT_TRUE(SwitcherSettings::exclusionDrafts().empty());

    const WindowExclusionDraft first = draft("Inbox");
    // Adding reads the list as empty, copies the old value to the key ending in ".unreadable" and
    // then writes the new list. Without the copy the user's data would be lost at this point.
    SwitcherSettings::addExclusionDraft(first);
    EXPECT_EQ(SwitcherSettings::exclusionDrafts(), std::vector<WindowExclusionDraft>{first});
    EXPECT_EQ(defaults::object("switcher.windowExclusion.drafts.unreadable"), Value(corrupt));
    EXPECT_EQ(env.log.matching("[StoredRecordList]").size(), 1);
    EXPECT_TRUE(env.hasLog("key=switcher.windowExclusion.drafts backup=switcher.windowExclusion.drafts.unreadable"));

    // A readable list is simply replaced, and the kept value stays.
    SwitcherSettings::addExclusionDraft(draft("Drafts"));
    // Still one line, so replacing a readable list made no further copy.
    EXPECT_EQ(env.log.matching("[StoredRecordList]").size(), 1);

    // A second, different unreadable value does not overwrite the first one kept.
    defaults::set("switcher.windowExclusion.drafts", Value(QStringLiteral("hand-written")));
    // Even saving an empty list first puts the unreadable value aside, here under a second key
    // ending in ".2" because the first is taken.
    SwitcherSettings::saveExclusionDrafts({});
    EXPECT_EQ(defaults::object("switcher.windowExclusion.drafts.unreadable"), Value(corrupt));
    EXPECT_EQ(defaults::object("switcher.windowExclusion.drafts.unreadable.2"), Value(QStringLiteral("hand-written")));
    // An empty list is stored as an empty array; the key is not removed.
    EXPECT_EQ(storedData("switcher.windowExclusion.drafts"), "[]");
}

// --- Drafts ---

TEST_F(WindowExclusionTest, DraftsKeepTheTwentyNewestWithoutRepeatingAWindow)
{
    const WindowExclusionDraft inbox = draft("Inbox");
    SwitcherSettings::addExclusionDraft(inbox);
    WindowExclusionDraft again = draft("Inbox");
    // App name and window number do not decide whether two drafts are the same window. The new
    // draft therefore replaces the old one instead of joining it.
    again.appName = "Mail 2";
    again.windowID = 202;
    SwitcherSettings::addExclusionDraft(again);
    EXPECT_EQ(SwitcherSettings::exclusionDrafts(), std::vector<WindowExclusionDraft>{again});

    // Width none and width 800 are different features.
    const WindowExclusionDraft noWidth = draft("Inbox", std::nullopt);
    SwitcherSettings::addExclusionDraft(noWidth);
    EXPECT_EQ(SwitcherSettings::exclusionDrafts(), (std::vector<WindowExclusionDraft>{noWidth, again}));

    std::vector<WindowExclusionDraft> added;
    // Two drafts are stored already, so 21 more make 23. Keeping 20 drops those two and "Window
    // 0", which leaves "Window 20" in front and "Window 1" at the end.
    for (int i = 0; i < 21; ++i) {
        added.push_back(draft(QStringLiteral("Window %1").arg(i)));
        SwitcherSettings::addExclusionDraft(added.back());
    }
    const auto stored = SwitcherSettings::exclusionDrafts();
    ASSERT_EQ(stored.size(), 20u);
    EXPECT_EQ(stored.front(), added[20]);
    EXPECT_EQ(stored.back(), added[1]);
}

// Sizes become whole numbers, with halves rounded away from zero: 799.5 gives 800 and 600.49 gives
// 600. A value that cannot be used leaves only its own field empty, so an infinite width still
// lets the height through.
TEST_F(WindowExclusionTest, CapturingACardRoundsItsSizeAndTakesItsLayer)
{
    struct Case {
        const char* what;
        CardSpec spec;
        std::optional<int64_t> width, height, layer;
        QString bundleID;
    };
    const std::vector<Case> cases = {
        {"plain", {}, 800, 600, 0, "com.example.mail"},
        {"halves away from zero", {.width = 799.5, .height = 600.49}, 800, 600, 0, "com.example.mail"},
        {"no bundle identifier", {.bundleID = std::nullopt}, 800, 600, 0, ""},
        {"no height", {.height = std::nullopt}, 800, std::nullopt, 0, "com.example.mail"},
        {"layer as text", {.layer = Value("0")}, 800, 600, std::nullopt, "com.example.mail"},
        {"layer 25", {.layer = Value(25)}, 800, 600, 25, "com.example.mail"},
        {"no info", {.info = false}, std::nullopt, std::nullopt, std::nullopt, "com.example.mail"},
        {"infinite width", {.width = std::numeric_limits<double>::infinity()}, std::nullopt, 600, 0, "com.example.mail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WindowExclusionDraft d = WindowExclusionDraft::capturing(card(c.spec));
        EXPECT_FALSE(d.id.isNull());
        // Exact equality works because the environment's clock is virtual and does not move
        // between the capture and this check.
        EXPECT_EQ(d.capturedAt, platform::Date{dispatch::now()});
        EXPECT_EQ(d.bundleID, c.bundleID);
        EXPECT_EQ(d.appName, "Mail");
        EXPECT_EQ(d.title, "Inbox");
        EXPECT_EQ(d.windowID, 101u);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
        EXPECT_EQ(d.windowLayer, c.layer);
    }
    // Bounds holding anything but numbers count as no bounds.
    AXWindowInfo odd = card({});
    test::setCardInfo(odd, windowserver::kCGWindowBounds,
                      Value(ValueDict{{"Width", Value(800.0)}, {"Height", Value(600.0)}, {"Label", Value("x")}}));
    EXPECT_FALSE(WindowExclusionDraft::capturing(odd).width);
}

TEST_F(WindowExclusionTest, ADraftOnThePasteboardReadsBackAsThatDraft)
{
    sim::MemoryPasteboard board;
    // The board is local to this test, so the previous pasteboard is installed again at the end,
    // before the board is destroyed.
    system::Pasteboard* previous = system::installPasteboard(&board);
    // 1023.7 is rounded to 1024 at the capture, so the JSON carries a whole number and the draft
    // read back can equal this one.
    const WindowExclusionDraft d = WindowExclusionDraft::capturing(card({.width = 1023.7}));
    system::pasteboard().clearContents();
    system::pasteboard().setString(QString::fromUtf8(QJsonDocument(d.toJson()).toJson(QJsonDocument::Compact)));
    EXPECT_EQ(SwitcherSettings::decodeExclusionDrafts(system::pasteboard().string().value_or(QString())),
              std::vector<WindowExclusionDraft>{d});
    // Clearing and setting the text count as one write each.
    EXPECT_EQ(board.writes().size(), 2);
    system::installPasteboard(previous);
}

TEST_F(WindowExclusionTest, PastedTextGivesOneDraftAnArrayOrNothing)
{
    const WindowExclusionDraft a = draft("A"), b = draft("B"), c = draft("C");
    const QString one = QString::fromUtf8(QJsonDocument(a.toJson()).toJson(QJsonDocument::Compact));
    // The same encoding as the stored list, so text copied out of the settings can be pasted as an
    // array.
    const QString three = QString::fromUtf8(StoredRecordList::encode(std::vector<WindowExclusionDraft>{a, b, c}));
    EXPECT_EQ(SwitcherSettings::decodeExclusionDrafts(one), std::vector<WindowExclusionDraft>{a});
    EXPECT_EQ(SwitcherSettings::decodeExclusionDrafts(three), (std::vector<WindowExclusionDraft>{a, b, c}));
    EXPECT_TRUE(SwitcherSettings::decodeExclusionDrafts("[]").empty());
    EXPECT_TRUE(SwitcherSettings::decodeExclusionDrafts("Inbox — Mail").empty());
    EXPECT_TRUE(SwitcherSettings::decodeExclusionDrafts("").empty());
    EXPECT_TRUE(SwitcherSettings::decodeExclusionDrafts(R"({"title":"A"})").empty());
    // The first record is complete and the second lacks most fields; as with the stored list, the
    // bad one empties the result.
    EXPECT_TRUE(SwitcherSettings::decodeExclusionDrafts("[" + one + R"(,{"title":"A"}])").empty());
}

// --- Matching ---

TEST_F(WindowExclusionTest, RulesMatchOnAppTitleSizeAndLayer)
{
    using R = WindowExclusionRule&;
    // `window` lists only what differs from the default card, so an empty pair of braces means the
    // Inbox window of com.example.mail, 800 by 600 on layer 0.
    struct Case {
        const char* what;
        WindowExclusionRule rule;
        CardSpec window;
        bool matches;
    };
    const auto title = [](WindowExclusionTitleMatch m, QString text) {
        return rule([=](R r) {
            r.titleMatch = m;
            r.titleText = text;
        });
    };
    using M = WindowExclusionTitleMatch;
    // The criteria a rule sets must hold together, and a rule without any matches nothing; an app
    // name is no criterion and empty title text sets none. Sizes are rounded as at the capture:
    // 799.6 becomes 800 and matches, 800.5 becomes 801 and does not. A pattern may match anywhere
    // in the title, even with an empty match, and one that does not compile matches nothing. A
    // missing or wrongly typed layer does not count as 0.
    const std::vector<Case> cases = {
        {"bundle only, same app", rule([](R r) { r.bundleID = "com.example.mail"; }), {}, true},
        {"bundle only, other app", rule([](R r) { r.bundleID = "com.example.mail"; }), {.bundleID = "com.example.notes"}, false},
        {"bundle is case-sensitive", rule([](R r) { r.bundleID = "com.example.Mail"; }), {}, false},
        {"bundle, window without one", rule([](R r) { r.bundleID = "com.example.mail"; }), {.bundleID = std::nullopt}, false},
        {"disabled", rule([](R r) { r.bundleID = "com.example.mail"; r.enabled = false; }), {}, false},
        {"no criterion at all", rule([](R) {}), {}, false},
        {"app name only", rule([](R r) { r.appName = "Mail"; }), {}, false},
        {"equal", title(M::equal, "Inbox"), {}, true},
        {"equal is exact", title(M::equal, "inbox"), {}, false},
        {"equal, longer title", title(M::equal, "Inbox"), {.title = "Inbox (3)"}, false},
        {"contains", title(M::contains, "box"), {.title = "Inbox (3)"}, true},
        {"contains is case-sensitive", title(M::contains, "BOX"), {}, false},
        {"regex anywhere", title(M::regex, "n.o"), {}, true},
        {"regex anchored", title(M::regex, "^Inbox$"), {}, true},
        {"regex anchored, longer title", title(M::regex, "^Inbox$"), {.title = "Inbox 2"}, false},
        {"regex that does not compile", title(M::regex, "["), {.title = "["}, false},
        {"regex empty match counts", title(M::regex, "x*"), {}, true},
        {"regex sees CJK words", title(M::regex, "^\\w+$"), {.title = "收件箱"}, true},
        {"empty title text matches any title", rule([](R r) { r.bundleID = "com.example.mail"; r.titleMatch = M::regex; }), {.title = "["}, true},
        {"width rounds down", rule([](R r) { r.width = 800; }), {.width = 799.6}, true},
        {"width rounds up", rule([](R r) { r.width = 800; }), {.width = 800.5}, false},
        {"width and height", rule([](R r) { r.width = 800; r.height = 600; }), {}, true},
        {"height differs", rule([](R r) { r.width = 800; r.height = 500; }), {}, false},
        {"width, bounds lack it", rule([](R r) { r.width = 800; }), {.width = std::nullopt}, false},
        {"height, no info", rule([](R r) { r.height = 600; }), {.info = false}, false},
        {"layer", rule([](R r) { r.windowLayer = 0; }), {}, true},
        {"layer differs", rule([](R r) { r.windowLayer = 3; }), {}, false},
        {"layer as text", rule([](R r) { r.windowLayer = 0; }), {.layer = Value("0")}, false},
        {"layer missing", rule([](R r) { r.windowLayer = 0; }), {.layer = std::nullopt}, false},
        {"all criteria", rule([](R r) {
             r.bundleID = "com.example.mail"; r.titleText = "Inbox"; r.width = 800; r.height = 600; r.windowLayer = 0; }),
         {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Asks about one rule directly. The on/off switch for exclusion is not set in this test
        // and has no say here.
        EXPECT_EQ(SwitcherSettings::matchesExclusionRule(c.rule, card(c.window)), c.matches);
    }
}

// Window 2 fits only the disabled rule by its width of 500, and the last rule names no criterion,
// so it must not sweep up the rest. That leaves window 1 by its title and window 3 by its bundle.
TEST_F(WindowExclusionTest, ExcludedWindowsFollowTheSwitchAndTheFirstMatchingRule)
{
    const std::vector<AXWindowInfo> cards = {
        card({.title = "Inbox", .wid = 1}),
        card({.title = "Preferences", .width = 500, .wid = 2}),
        card({.bundleID = "com.example.notes", .title = "Note", .wid = 3}),
    };
    SwitcherSettings::saveExclusionRules({
        rule([](WindowExclusionRule& r) { r.width = 500; r.enabled = false; }),
        rule([](WindowExclusionRule& r) { r.titleText = "Inbox"; }),
        rule([](WindowExclusionRule& r) { r.bundleID = "com.example.notes"; }),
        rule([](WindowExclusionRule&) {}), // names nothing
    });
    // The rules are already stored, so the empty result comes from the switch, which is off until
    // it is set.
    EXPECT_TRUE(SwitcherSettings::excludedWindowIDs(cards).isEmpty()) << "switch off";
    defaults::set("switcher.windowExclusion.enabled", Value(true));
    EXPECT_EQ(SwitcherSettings::excludedWindowIDs(cards), (QSet<uint32_t>{1, 3}));
}

TEST_F(WindowExclusionTest, APathologicalPatternGivesUpInsteadOfHanging)
{
    // Without the switch the call would return before trying a pattern, and the test would prove
    // nothing about the limit.
    defaults::set("switcher.windowExclusion.enabled", Value(true));
    SwitcherSettings::saveExclusionRules({rule([](WindowExclusionRule& r) {
        r.titleMatch = WindowExclusionTitleMatch::regex;
        // The nested repetition can divide a run of a's in exponentially many ways, and a title
        // that ends in b makes the engine try them before it can fail.
        r.titleText = "^(a+)+$";
    })});
    std::vector<AXWindowInfo> cards;
    // Fifty windows with 40 a's and a b each, so the time spent before giving up has to be small
    // for each title, not just for one.
    for (uint32_t wid = 1; wid <= 50; ++wid) cards.push_back(card({.title = QString(40, 'a') + "b", .wid = wid}));
    // Comes last and does match, which shows that giving up on the earlier titles neither stops
    // the scan nor disables the rule.
    cards.push_back(card({.title = "aaaa", .wid = 99}));
    // Exponential backtracking would keep this call busy for ages; the match limit ends it.
    EXPECT_EQ(SwitcherSettings::excludedWindowIDs(cards), QSet<uint32_t>{99});
}

} // namespace
} // namespace velmor
