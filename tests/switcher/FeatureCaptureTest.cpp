/*
 * Checks what a capture takes from the highlighted card: a JSON text on the pasteboard, a stored
 * draft, a log line and a toast. The cards are put into the session by hand, so neither a panel
 * nor a window listing shapes them. A capture without a valid highlight must leave pasteboard and
 * drafts untouched. The last test goes past the key and feeds cards to the exclusion rules, which
 * hide the matching ones once their setting is on.
 */
#include "AppHotkeyTestWorld.h"
#include "support/CardInfo.h"

#include "platform/json/JsonCoding.h"
#include "platform/sim/MemoryPasteboard.h"
#include "platform/system/Pasteboard.h"
#include "services/SwitcherSettings.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelKeys.h"
#include "switcher/WindowCards.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

using ::testing::ElementsAre;

// The C key over cards put in place by hand, with the pasteboard in memory.
class FeatureCaptureTest : public AppHotkeyTest {
protected:
    FeatureCaptureTest() { previous = system::installPasteboard(&board); }
    // Runs before the member board is destroyed, so the installed pasteboard never points at a
    // dead object.
    ~FeatureCaptureTest() override { system::installPasteboard(previous); }

    // With the default bounds a card measures 800 × 600, and it has no window layer until a test
    // sets one.
    static AXWindowInfo mailCard(uint32_t wid, const QString& title, CardBounds bounds = {})
    {
        AXWindowInfo c = cardInfo(wid, kMail, title, bounds);
        c.owner.bundleID = QStringLiteral("com.example.mail");
        c.owner.appName = QStringLiteral("Mail");
        return c;
    }
    void capture(const std::vector<AXWindowInfo>& cards, int index)
    {
        // The cards come first, because the index refers to the new list. It is passed on
        // unchecked, which lets a test select -1 or a place past the end.
        switcher().session().cardsForTesting() = cards;
        switcher().session().select(index);
        switcher().panelKeys().captureExclusionFeatures();
    }
    // The last write is the text, as a capture clears the pasteboard first. Empty if nothing was
    // written.
    QString text() const { return board.writes().isEmpty() ? QString() : board.writes().back(); }
    // Dereferences the parse result, so it needs a capture that has written its JSON.
    QJsonObject object() const { return json::parse(text().toUtf8())->object(); }
    // Titles in stored order, the newest draft first.
    static QStringList storedTitles()
    {
        QStringList out;
        for (const WindowExclusionDraft& d : SwitcherSettings::exclusionDrafts()) out << d.title;
        return out;
    }

    sim::MemoryPasteboard board;
    system::Pasteboard* previous = nullptr;
};

TEST_F(FeatureCaptureTest, TheHighlightedCardsFeaturesGoToThePasteboardAndTheDrafts)
{
    // Fractions on both sides of one half show that sizes are rounded, not cut: 799.6 becomes 800
    // and 600.4 becomes 600.
    AXWindowInfo card = mailCard(102, QStringLiteral("Drafts/Today"), {.width = 799.6, .height = 600.4});
    setCardInfo(card, windowserver::kCGWindowLayer, platform::Value(3));
    capture({mailCard(101, QStringLiteral("Inbox")), card}, 1);

    // Exactly two writes, with the clearing before the text.
    EXPECT_THAT(board.writes(), ElementsAre("clear", text()));
    // The standard encoder escapes a "/" in a string.
    EXPECT_TRUE(text().contains(QStringLiteral("\"title\":\"Drafts\\/Today\"")));
    const QJsonObject o = object();
    EXPECT_EQ(o.value("width").toInt(), 800);
    EXPECT_EQ(o.value("height").toInt(), 600);
    EXPECT_EQ(o.value("windowLayer").toInt(), 3);
    EXPECT_EQ(o.value("windowID").toInt(), 102);
    EXPECT_EQ(o.value("bundleID").toString(), QStringLiteral("com.example.mail"));
    EXPECT_EQ(o.value("appName").toString(), QStringLiteral("Mail"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(o.value("id").toString())
                    .hasMatch())
        << o.value("id").toString().toStdString();
    // Holds because no time is advanced between the capture and this check.
    EXPECT_DOUBLE_EQ(o.value("capturedAt").toDouble(), dispatch::now());

    const std::vector<WindowExclusionDraft> drafts = SwitcherSettings::exclusionDrafts();
    ASSERT_EQ(drafts.size(), 1u);
    // The same id links text and draft. QUuid prints lower-case letters while the text carries
    // upper-case ones, hence toUpper.
    EXPECT_EQ(drafts[0].id.toString(QUuid::WithoutBraces).toUpper(), o.value("id").toString());
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 按 C 采集剔除特征 wid=102 bundleID=com.example.mail "
                                          "title='Drafts/Today' 尺寸=800x600 layer=3 草稿总数=1")));
    EXPECT_THAT(toasts, ElementsAre(QStringLiteral("窗口特征已复制，可到设置中添加剔除规则")));
}

TEST_F(FeatureCaptureTest, MissingFeaturesAreLeftOutOfTheText)
{
    AXWindowInfo bare = mailCard(103, QStringLiteral("Archive"));
    // Size and layer both come from this description, so without it three keys disappear from the
    // text.
    bare.cgWindowInfo.reset();
    bare.owner.bundleID.reset();
    capture({bare}, 0);
    const QJsonObject o = object();
    EXPECT_FALSE(o.contains("width"));
    EXPECT_FALSE(o.contains("height"));
    EXPECT_FALSE(o.contains("windowLayer"));
    // Unlike the size, a missing bundle ID stays in the text as an empty string. An absent key
    // would give an undefined value, which does not equal this one.
    EXPECT_EQ(o.value("bundleID"), QJsonValue(QString()));
    EXPECT_TRUE(env.hasLog(QStringLiteral("wid=103 bundleID= title='Archive' 尺寸=nilxnil layer=nil 草稿总数=1")));
}

TEST_F(FeatureCaptureTest, DraftsKeepTheNewestTwentyAndOneCopyOfAWindow)
{
    capture({mailCard(101, QStringLiteral("Inbox"))}, 0);
    // The same window once more: the draft is replaced, and the one kept has the id of the latest
    // text.
    capture({mailCard(101, QStringLiteral("Inbox"))}, 0);
    ASSERT_EQ(SwitcherSettings::exclusionDrafts().size(), 1u);
    EXPECT_EQ(SwitcherSettings::exclusionDrafts()[0].id.toString(QUuid::WithoutBraces).toUpper(),
              object().value("id").toString());

    // One wid with twenty titles makes twenty drafts, so a new title counts as another window.
    // With Inbox that is 21, one over the limit, and Inbox as the oldest drops out; W20 is in
    // front and W1 at the back.
    for (int i = 1; i <= 20; ++i) capture({mailCard(110, QStringLiteral("W%1").arg(i))}, 0);
    const QStringList titles = storedTitles();
    ASSERT_EQ(titles.size(), SwitcherSettings::kMaxExclusionDrafts);
    EXPECT_EQ(titles.front(), QStringLiteral("W20"));
    EXPECT_EQ(titles.back(), QStringLiteral("W1"));
    EXPECT_TRUE(env.hasLog(QStringLiteral("title='W20' 尺寸=800x600 layer=nil 草稿总数=20")));
}

TEST_F(FeatureCaptureTest, WithoutAHighlightedCardNothingIsTaken)
{
    struct Case {
        const char* name;
        std::vector<AXWindowInfo> cards;
        int index;
        const char* logged;
    };
    const Case cases[] = {
        {"past the end", {mailCard(101, QStringLiteral("Inbox"))}, 1, "index=1 count=1 wid=0"},
        {"no cards", {}, 0, "index=0 count=0 wid=0"},
        {"a negative index", {mailCard(101, QStringLiteral("Inbox"))}, -1, "index=-1 count=1 wid=0"},
    };
    // Pasteboard and drafts are not reset between the cases, since none of them may leave anything
    // there. Only the toasts are cleared.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        toasts.clear();
        capture(c.cards, c.index);
        EXPECT_TRUE(board.writes().isEmpty());
        EXPECT_TRUE(SwitcherSettings::exclusionDrafts().empty());
        EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 按 C 采集剔除特征失败：高亮下标越界 ") +
                               QString::fromUtf8(c.logged)));
        EXPECT_THAT(toasts, ElementsAre(QStringLiteral("当前没有可采集的窗口卡片")));
    }
}

TEST_F(FeatureCaptureTest, AListingNamesTheCardsTheRulesHid)
{
    const std::vector<AXWindowInfo> cards{mailCard(103, QStringLiteral("Archive")), mailCard(101, QStringLiteral("Inbox")),
                                          mailCard(102, QStringLiteral("Drafts"))};
    WindowExclusionRule rule;
    rule.id = QUuid::createUuid();
    rule.bundleID = QStringLiteral("com.example.mail");
    // "Archive" and "Drafts" contain an r, "Inbox" does not, so the rule hits 103 and 102 and
    // spares 101.
    rule.titleText = QStringLiteral("r");
    rule.titleMatch = WindowExclusionTitleMatch::contains;
    SwitcherSettings::saveExclusionRules({rule});

    // The feature switched off: everything stays, without a word.
    EXPECT_EQ(wids(WindowCards::applyWindowExclusionRules(cards, QStringLiteral("单App当前空间"))),
              (std::vector<uint32_t>{103, 101, 102}));
    EXPECT_TRUE(env.log.matching(QStringLiteral("按剔除规则隐藏卡片")).isEmpty());

    defaults::set(QStringLiteral("switcher.windowExclusion.enabled"), platform::Value(true));
    EXPECT_EQ(wids(WindowCards::applyWindowExclusionRules(cards, QStringLiteral("单App当前空间"))),
              (std::vector<uint32_t>{101}));
    // The log sorts the hidden windows by number, [102, 103], although 103 came first in the list.
    // Three cards less two leaves 1.
    EXPECT_TRUE(env.hasLog(
        QStringLiteral("[AppWindowSwitcher] 单App当前空间按剔除规则隐藏卡片 剔除数=2 命中wid=[102, 103] 剩余=1")));
}

} // namespace
} // namespace velmor::test
