/*
 * Checks the sheet of captured window drafts: the text it shows for a draft, and what adopting,
 * clearing and finishing do to the stored lists. The sheet tests save drafts through
 * SwitcherSettings before making a sheet, act on it, then read the result from the store, the
 * sheet and the log. The fixture counts reported changes and dismissals apart, which shows that a
 * change is stored at once but reported only when the sheet is done.
 */
#include "settings/WindowExclusionRuleEditor.h"

#include "services/SwitcherSettings.h"
#include "settings/ExclusionRecords.h"
#include "support/SimEnvironment.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

namespace velmor::test {
namespace {

// The bundle ID comes from the lower-cased app name: "Safari" gives com.safari. An empty name
// still gives "com.", so a case without a bundle ID has to clear it afterwards.
WindowExclusionDraft draftOf(const char* app, const char* title, std::optional<int64_t> width,
                             std::optional<int64_t> height, std::optional<int64_t> layer, uint32_t wid)
{
    const QString name = QString::fromUtf8(app);
    return draftWith(QStringLiteral("com.%1").arg(name.toLower()), name, QString::fromUtf8(title), width, height, layer, wid);
}

TEST(WindowExclusionDraftsTextTest, DetailLineNamesTheAppTheWholeSizeTheLayerAndAlwaysTheWindow)
{
    SimEnvironment env;
    struct Case {
        WindowExclusionDraft draft;
        const char* detail;
    };
    // A width without a height is no whole size, so the expected line leaves out the 900. With the
    // app name cleared, the bundle ID takes its place.
    WindowExclusionDraft bundleOnly = draftOf("Notes", "", 900, std::nullopt, std::nullopt, 7);
    bundleOnly.appName.clear();
    // With neither name nor bundle ID the line starts at the size. The window ID is the largest
    // uint32_t, which would print as -1 if formatted as a signed 32-bit number.
    WindowExclusionDraft nameless = draftOf("", "x", 10, 20, std::nullopt, 4294967295u);
    nameless.bundleID.clear();
    // Layer 0 is printed, so zero counts as a value and only nullopt leaves the layer out.
    const Case cases[] = {
        {draftOf("Safari", "Start", 900, 600, 0, 312), "Safari · 尺寸 900×600 · 层级 0 · windowID 312"},
        {bundleOnly, "com.notes · windowID 7"},
        {nameless, "尺寸 10×20 · windowID 4294967295"},
        {draftOf("Mail", "Inbox", std::nullopt, 600, -20, 9), "Mail · 层级 -20 · windowID 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail);
        EXPECT_EQ(WindowExclusionDraftsSheet::detailLine(c.draft), QString::fromUtf8(c.detail));
    }
    EXPECT_EQ(WindowExclusionDraftsSheet::titleLine(bundleOnly), QStringLiteral("（无标题窗口）"));
}

class WindowExclusionDraftsSheetTest : public SimTest {
protected:
    std::unique_ptr<WindowExclusionDraftsSheet> sheet()
    {
        auto made = std::make_unique<WindowExclusionDraftsSheet>([this] { ++changedCalls; });
        // Dismissal only counts here and destroys nothing; the test owns the sheet.
        made->dismiss = [this] { ++closed; };
        return made;
    }
    int changedCalls = 0;
    int closed = 0;
};

TEST_F(WindowExclusionDraftsSheetTest, AdoptingAppendsARuleUnlessAnEqualContainsRuleExistsAndDropsTheDraftEitherWay)
{
    const WindowExclusionDraft safari = draftOf("Safari", "Start", 900, 600, 0, 312);
    const WindowExclusionDraft mail = draftOf("Mail", "  Inbox ", std::nullopt, std::nullopt, std::nullopt, 9);
    // Same bundle ID and same untrimmed title as the Mail draft, so the match mode alone keeps
    // this rule from being its duplicate.
    WindowExclusionRule sameButEqual;
    sameButEqual.id = QUuid::createUuid();
    sameButEqual.bundleID = mail.bundleID;
    sameButEqual.titleText = mail.title;
    sameButEqual.titleMatch = WindowExclusionTitleMatch::equal;
    SwitcherSettings::saveExclusionRules({sameButEqual});
    SwitcherSettings::saveExclusionDrafts({safari, mail});

    const auto drafts = sheet();
    EXPECT_EQ(drafts->size(), QSize(480, 460));
    ASSERT_EQ(drafts->drafts().size(), 2u);
    drafts->adoptButton(1)->click(); // Mail: an "equal" rule is no duplicate
    std::vector<WindowExclusionRule> rules = SwitcherSettings::exclusionRules();
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[1].titleText, QStringLiteral("  Inbox ")); // untrimmed
    EXPECT_EQ(rules[1].titleMatch, WindowExclusionTitleMatch::contains);
    EXPECT_TRUE(rules[1].enabled);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[WindowExclusion] 草稿采纳为规则 id=%1 wid=9")
                               .arg(rules[1].id.toString(QUuid::WithoutBraces).toUpper())));
    EXPECT_EQ(drafts->listRevision(), 1);
    ASSERT_EQ(drafts->drafts().size(), 1u);

    // The same features again (a new capture of the window): nothing added or logged, the draft goes.
    WindowExclusionDraft again = mail;
    // A new id and app name on otherwise equal features: neither may make the draft count as a
    // different rule.
    again.id = QUuid::createUuid();
    again.appName = QStringLiteral("Mail 2");
    SwitcherSettings::saveExclusionDrafts({again, safari});
    // The first adoption logged under the same tag, so its line must go before the check that this
    // one logs nothing.
    env.log.clear();
    // The sheet was last drawn with Safari alone, so this draft is known only to the store.
    // Afterwards the sheet must show what the store holds.
    drafts->adopt(again);
    EXPECT_EQ(SwitcherSettings::exclusionRules().size(), 2u);
    EXPECT_TRUE(env.log.matching(QStringLiteral("[WindowExclusion]")).isEmpty());
    ASSERT_EQ(SwitcherSettings::exclusionDrafts().size(), 1u);
    EXPECT_EQ(drafts->drafts(), SwitcherSettings::exclusionDrafts());

    drafts->adoptButton(0)->click();
    EXPECT_TRUE(drafts->showsEmptyState());
    EXPECT_FALSE(drafts->trashButton()->isEnabled());
    EXPECT_EQ(changedCalls, 0); // only Done reports
    drafts->done();
    // Two drafts were adopted by button and one by call, yet the change is reported once.
    EXPECT_EQ(changedCalls, 1);
    EXPECT_EQ(closed, 1);
}

TEST_F(WindowExclusionDraftsSheetTest, ClearAllEmptiesTheListAtOnceWithOneLine)
{
    SwitcherSettings::saveExclusionDrafts({draftOf("A", "a", 1, 1, 0, 1), draftOf("B", "b", 2, 2, 0, 2)});
    const auto drafts = sheet();
    EXPECT_FALSE(drafts->showsEmptyState());
    EXPECT_TRUE(drafts->trashButton()->isEnabled());
    drafts->trashButton()->click();
    EXPECT_TRUE(SwitcherSettings::exclusionDrafts().empty());
    EXPECT_TRUE(drafts->showsEmptyState());
    EXPECT_FALSE(drafts->trashButton()->isEnabled());
    // Comparing the whole list fixes the count as well as the wording: two drafts go, one line is
    // logged.
    EXPECT_EQ(env.log.matching(QStringLiteral("[WindowExclusion]")), QStringList{QStringLiteral("[WindowExclusion] 清空采集草稿")});
    EXPECT_EQ(changedCalls, 0);

    // Empty from the start: the hint, the trash disabled.
    const auto empty = sheet();
    EXPECT_TRUE(empty->showsEmptyState());
    EXPECT_FALSE(empty->trashButton()->isEnabled());
}

} // namespace
} // namespace velmor::test
