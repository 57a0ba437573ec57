/*
 * Checks the window exclusion rules section from three sides: the one-line summary of a rule, the
 * import of captured window features from the pasteboard, and the switching and removing of stored
 * rules. The summary tests call a static function and need no section. The fixture tests drive one
 * section object and then read the result back from SwitcherSettings, the section's alert text,
 * its list revision and the simulated log. The stored list, the log and the revision carry over
 * from step to step inside a test, so the order of cases and calls is part of what is checked.
 */
#include "settings/WindowExclusionRulesSection.h"

#include "platform/sim/MemoryPasteboard.h"
#include "platform/system/Pasteboard.h"
#include "services/SwitcherSettings.h"
#include "settings/ExclusionRecords.h"
#include "support/SimEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace velmor::test {
namespace {

// Builds a rule with a fresh id on each call, so two rules with equal conditions still differ by
// id. The enabled flag is not a parameter and keeps the type's default; a test that needs a
// disabled rule sets it afterwards.
WindowExclusionRule ruleWith(QString bundle, QString app, QString title, WindowExclusionTitleMatch match,
                             std::optional<int64_t> w, std::optional<int64_t> h, std::optional<int64_t> layer)
{
    WindowExclusionRule r;
    r.id = QUuid::createUuid();
    r.bundleID = std::move(bundle);
    r.appName = std::move(app);
    r.titleText = std::move(title);
    r.titleMatch = match;
    r.width = w;
    r.height = h;
    r.windowLayer = layer;
    return r;
}

using M = WindowExclusionTitleMatch;

TEST(WindowExclusionRuleSummaryTest, PartsInOrderOrTheEmptyRuleText)
{
    SimEnvironment env;
    struct Case {
        WindowExclusionRule rule;
        const char* summary;
    };
    // The application name replaces the bundle identifier in the text when both are set, yet a
    // name without a bundle identifier counts as no condition, so "Only a name" gives the empty
    // rule text. A single missing dimension becomes a dash, as in 800×–. Layer 0 is a real
    // condition and must not be taken for an absent one, and the 64-bit extremes must print
    // unchanged.
    const Case cases[] = {
        {ruleWith("com.x", "", "Untitled", M::contains, 800, std::nullopt, std::nullopt), "com.x · 标题包含「Untitled」 · 尺寸 800×–"},
        {ruleWith("com.x", "X", "a.*", M::regex, std::nullopt, 600, std::nullopt), "X · 标题匹配「a.*」 · 尺寸 –×600"},
        {ruleWith("", "", "Inbox", M::equal, std::nullopt, std::nullopt, std::nullopt), "标题等于「Inbox」"},
        {ruleWith("", "", "", M::contains, std::nullopt, std::nullopt, 0), "层级 0"},
        {ruleWith("", "", "", M::contains, std::nullopt, std::nullopt, std::nullopt), "空规则（未设置任何条件）"},
        {ruleWith("", "Only a name", "", M::contains, std::nullopt, std::nullopt, std::nullopt), "空规则（未设置任何条件）"},
        {ruleWith("", "", "", M::contains, INT64_MAX, INT64_MIN, INT64_MIN),
         "尺寸 9223372036854775807×-9223372036854775808 · 层级 -9223372036854775808"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary);
        EXPECT_EQ(WindowExclusionRulesSection::summary(c.rule), QString::fromUtf8(c.summary));
    }
}

// A pasted title may be megabytes long; the row shows two lines, so the summary holds the title's
// first 200 characters (never half of one) and the rule itself keeps the whole text.
TEST(WindowExclusionRuleSummaryTest, ALongTitleShowsItsBeginningOnly)
{
    SimEnvironment env;
    const QString exactly = QString(200, QLatin1Char('a'));
    const QString huge = QString(10 * 1024 * 1024, QLatin1Char('b'));
    // An emoji (two UTF-16 units) straddling the cut.
    const QString straddling = QString(199, QLatin1Char('c')) + QString::fromUtf8("😀") + QStringLiteral("tail");
    struct Case {
        const char* name;
        QString title;
        QString shown;
    };
    // Exactly 200 characters show whole, without an ellipsis; the ellipsis (U+2026) marks a title
    // that was cut. In the third title the emoji takes UTF-16 units 200 and 201, so a cut after
    // 200 units would leave a lone surrogate. The summary drops the emoji whole and keeps 199
    // characters.
    const Case cases[] = {
        {"200 characters", exactly, exactly},
        {"10 MB", huge, QString(200, QLatin1Char('b')) + QChar(0x2026)},
        {"a character across the cut", straddling, QString(199, QLatin1Char('c')) + QChar(0x2026)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowExclusionRule rule = ruleWith("", "", c.title, M::contains, std::nullopt, std::nullopt, std::nullopt);
        EXPECT_EQ(WindowExclusionRulesSection::summary(rule), QStringLiteral("标题包含「") + c.shown + QStringLiteral("」"));
        // Shortening belongs to the summary alone: the rule must still match against the full
        // title.
        EXPECT_EQ(rule.titleText.size(), c.title.size());
    }
}

// The section over the stored list, with a pasteboard of our own.
class WindowExclusionRulesSectionTest : public SimTest {
protected:
    // The section reaches the pasteboard through the installed global, so the test's own one goes
    // in here. The previous one is put back in TearDown, which runs before the fixture's members
    // are destroyed, so the global does not point at a dead object.
    void SetUp() override { previous = system::installPasteboard(&pasteboard); }
    void TearDown() override { system::installPasteboard(previous); }

    static QString draftJson(const char* bundle, const char* title, std::optional<int> w, std::optional<int> h,
                             std::optional<int> layer, const char* app = "App")
    {
        const WindowExclusionDraft d = draftWith(QString::fromUtf8(bundle), QString::fromUtf8(app), QString::fromUtf8(title),
                                                 w, h, layer, 77);
        return QString::fromUtf8(QJsonDocument(d.toJson()).toJson(QJsonDocument::Compact));
    }

    sim::MemoryPasteboard pasteboard;
    system::Pasteboard* previous = nullptr;
    WindowExclusionRulesSection section;
};

TEST_F(WindowExclusionRulesSectionTest, PasteTellsWhatItFoundAndAddsOnlyNewConditions)
{
    struct Case {
        std::optional<QString> text;
        const char* alert;
        size_t storedAfter;
    };
    // The title carries blanks at both ends and the layer is 0, two values that careless parsing
    // would trim or drop; both are read back at the end of the test.
    const QString one = draftJson("com.x", " Untitled ", 800, std::nullopt, 0);
    // The two-argument form of arg fills both places in one pass, so a percent sign inside the
    // first JSON text could not be taken for a placeholder. The two drafts differ only in the
    // application name, which is no condition, so together they make one rule.
    const QString twoEqual = QStringLiteral("[%1,%2]").arg(draftJson("com.y", "A", 1, 2, 3), draftJson("com.y", "A", 1, 2, 3, "Other"));
    // The cases run in order against one growing list, and storedAfter is the running total. A
    // cleared pasteboard and an empty string both mean nothing to paste, while blanks and an empty
    // array are content that fails to parse. Pasting the pair stores 1 rule, pasting it again adds
    // 0 and leaves 1, and the last draft brings the list to 2.
    const Case cases[] = {
        {std::nullopt, "剪贴板中没有可粘贴的特征内容", 0},
        {QString(), "剪贴板中没有可粘贴的特征内容", 0},
        {QStringLiteral("   "), "剪贴板内容不是有效的窗口特征", 0},
        {QStringLiteral("[]"), "剪贴板内容不是有效的窗口特征", 0},
        {twoEqual, "已导入 1 条剔除规则", 1},
        {twoEqual, "已导入 0 条剔除规则", 1},
        {one, "已导入 1 条剔除规则", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alert);
        if (c.text) pasteboard.setString(*c.text);
        else pasteboard.clearContents();
        
        section.importFromClipboard();
        EXPECT_EQ(section.alertMessage(), QString::fromUtf8(c.alert));
        EXPECT_EQ(SwitcherSettings::exclusionRules().size(), c.storedAfter);
    }
    const QStringList lines = env.log.matching(QStringLiteral("剪贴板导入规则"));
    // Only the three pastes that parsed are logged. The parsed count is taken before duplicates
    // are removed, hence 2 parsed and 1 new for the pair.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("[WindowExclusion] 剪贴板导入规则 解析=2 新增=1")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("解析=2 新增=0")));
    // Index 1, because an imported rule goes after those already stored.
    const WindowExclusionRule pasted = SwitcherSettings::exclusionRules()[1];
    EXPECT_EQ(pasted.titleText, QStringLiteral(" Untitled ")); // as captured
    EXPECT_EQ(pasted.titleMatch, M::contains);
    EXPECT_TRUE(pasted.enabled);
    EXPECT_EQ(pasted.width, 800);
    EXPECT_EQ(pasted.height, std::nullopt);
    EXPECT_EQ(pasted.windowLayer, 0);
    // The revision matches the three parsed imports, the one that added nothing included.
    EXPECT_EQ(section.listRevision(), 3);
}

TEST_F(WindowExclusionRulesSectionTest, DuplicatesAreEqualInEveryConditionAndOnlyThere)
{
    // The stored rule is switched off and has its own id and name. The first import differs in
    // just those three and must still count as a duplicate.
    WindowExclusionRule stored = ruleWith("com.x", "X", "T", M::contains, 800, std::nullopt, std::nullopt);
    stored.enabled = false;
    SwitcherSettings::saveExclusionRules({stored});
    struct Case {
        const char* name;
        WindowExclusionRule imported;
        int added;
    };
    const Case cases[] = {
        {"another name, switched on", ruleWith("com.x", "Other", "T", M::contains, 800, std::nullopt, std::nullopt), 0},
        {"equal match", ruleWith("com.x", "X", "T", M::equal, 800, std::nullopt, std::nullopt), 1},
        {"regex match", ruleWith("com.x", "X", "T", M::regex, 800, std::nullopt, std::nullopt), 1},
        {"a height too", ruleWith("com.x", "X", "T", M::contains, 800, 600, std::nullopt), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the one-rule list before each case; otherwise a rule added by an earlier case
        // could make a later one a duplicate.
        SwitcherSettings::saveExclusionRules({stored});
        EXPECT_EQ(section.mergeImportedRules({c.imported}), c.added);
    }
}

TEST_F(WindowExclusionRulesSectionTest, SwitchingAndRemovingWriteTheListAndLog)
{
    const WindowExclusionRule a = ruleWith("com.a", "", "", M::contains, std::nullopt, std::nullopt, std::nullopt);
    const WindowExclusionRule b = ruleWith("com.b", "", "", M::contains, std::nullopt, std::nullopt, std::nullopt);
    SwitcherSettings::saveExclusionRules({a, b});
    // The log writes ids in upper case without braces, so the expected text is built the same way.
    const QString bId = b.id.toString(QUuid::WithoutBraces).toUpper();

    section.setRuleEnabled(false, b.id);
    EXPECT_FALSE(SwitcherSettings::exclusionRules()[1].enabled);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[WindowExclusion] 规则启停 id=%1 enabled=false").arg(bId)));
    EXPECT_EQ(section.listRevision(), 1);

    // A rule removed elsewhere meanwhile: nothing stored, logged or redrawn.
    const QUuid gone = QUuid::createUuid();
    section.setRuleEnabled(true, gone);
    EXPECT_EQ(section.listRevision(), 1);
    EXPECT_EQ(env.log.matching(QStringLiteral("规则启停")).size(), 1);

    section.removeRule(a.id);
    EXPECT_EQ(SwitcherSettings::exclusionRules().size(), 1u);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[WindowExclusion] 移除规则 id=%1 剩余=1").arg(a.id.toString(QUuid::WithoutBraces).toUpper())));
    // Unlike switching, removing an unknown id still writes a log line and moves the revision: 1
    // after the switch, 2 after the real removal, 3 after this one.
    section.removeRule(gone); // stored unchanged, logged
    EXPECT_EQ(SwitcherSettings::exclusionRules().size(), 1u);
    EXPECT_TRUE(env.hasLog(QStringLiteral("移除规则 id=%1 剩余=1").arg(gone.toString(QUuid::WithoutBraces).toUpper())));
    EXPECT_EQ(section.listRevision(), 3);
}

} // namespace
} // namespace velmor::test
