/*
 * Drives the switcher's panel from scripts and reads its grid back through "dump panel" and "trace
 * panel". Each script starts from the Mail world, opens a panel with a given number of cards and
 * advances the virtual clock so that the opening is over before anything is measured. "panel set"
 * then changes the panel's inputs directly, and the traced phases show which reflow or page turn
 * followed. Windows are numbered from 101 in card order.
 */
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptLine.h"
#include "support/SimEnvironment.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/OpenSession.h"
#include "tools/ScriptRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace velmor::scenario {
namespace {

// The panels open through PanelCommandsTest's `test-open-panel`, which shares this test binary.

// The session's close path in its least form: the first card goes, the rest reflow.
const CommandRegistrar closeFirst("test-close-first", [](ScenarioContext&, const ScriptLine&) {
    // Takes away window 101 and leaves 102 and up. Card and thumbnail are erased in the same
    // command so that both lists still describe the same windows. Both must be non-empty, as
    // erasing begin() of an empty list is undefined; the scripts open five cards first.
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    s.session().cardsForTesting().erase(s.session().cardsForTesting().begin());
    s.session().thumbnailsForTesting().erase(s.session().thumbnailsForTesting().begin());
});

TEST(SwitcherGridCommandsTest, DumpPanelShowsTheGridsStateItsSlotsTheHighlightAndTheRunningAnimations)
{
    // The index counts from 0, so index=2 selects the third card, window 103. The second that
    // follows lets the opening animations end, which is why the dump is expected to list none.
    const RunResult r = run(QString::fromLatin1(kMailWorld) + "test-open-panel cards=7 index=2\n"
                                                          "advance 1\n"
                                                          "trace panel on\n"
                                                          "dump panel\n");
    ASSERT_EQ(r.status, 0) << r.lines.join('\n').toStdString();
    const std::vector<QJsonObject> dumps = linesOf(r, "dump", "panel");
    ASSERT_EQ(dumps.size(), 1u);
    const QJsonObject view = dumps[0].value("view").toObject();
    // Seven cards at five to a row fill one row and start a second, and both rows fit on one page.
    EXPECT_EQ(view.value("columns").toInt(), 5);
    EXPECT_EQ(view.value("rows").toInt(), 2);
    EXPECT_EQ(view.value("pageCount").toInt(), 1);
    EXPECT_EQ(view.value("selectionPage").toInt(), 0);
    EXPECT_EQ(view.value("displayPage").toInt(), 0);
    EXPECT_TRUE(view.value("hasAppeared").toBool());
    EXPECT_FALSE(view.value("clipsPageArea").toBool());
    EXPECT_TRUE(view.value("incomingPage").isNull());
    EXPECT_EQ(view.value("layoutWindowIDs").toArray().size(), 7);
    EXPECT_EQ(view.value("trackOffset").toArray(), (QJsonArray{0, 0}));
    EXPECT_EQ(view.value("globalCardFrames").toObject().size(), 7);
    const QJsonArray cards = dumps[0].value("cards").toArray();
    ASSERT_EQ(cards.size(), 7);
    const QJsonObject third = cards[2].toObject();
    EXPECT_EQ(third.value("wid").toInt(), 103);
    EXPECT_TRUE(third.value("selected").toBool());
    // Columns start at 22 and lie 260 apart, so the third card begins at 22 + 520 = 542; being 244
    // wide, it leaves a gap of 16. The height is taken from the result itself and is therefore not
    // checked here.
    EXPECT_EQ(third.value("frame").toArray(), (QJsonArray{22 + 2 * 260, 24, 244, third.value("frame").toArray()[3]}));
    EXPECT_EQ(third.value("title").toString(), QStringLiteral("Window 3"));
    EXPECT_TRUE(third.value("image").isNull());
    // The card at index 5 is the first of the second row, so its vertical offset is the top inset
    // of 24 plus one row pitch.
    EXPECT_EQ(cards[5].toObject().value("offset").toArray()[1].toDouble(), 24 + view.value("rowPitch").toDouble());
    const QJsonObject overlay = dumps[0].value("selectionOverlay").toObject();
    // The highlight must start at the left edge of the selected third card, 542.
    EXPECT_EQ(overlay.value("frame").toArray()[0].toDouble(), 22 + 2 * 260);
    EXPECT_EQ(overlay.value("animation").toObject().value("curve").toString(), QStringLiteral("easeOut"));
    EXPECT_TRUE(dumps[0].value("animations").toArray().isEmpty());
}

TEST(SwitcherGridCommandsTest, PanelSetDrivesAReflowAndAPinnedTurnThatTracePanelFollows)
{
    // The same line as in the next script, but with "hold" at its end, which is the word that must
    // make it fail.
    const RunResult r = run(QString::fromLatin1(kMailWorld) +
                            "test-open-panel cards=5 index=1\n"
                            "advance 1\n"
                            "trace panel on\n"
                            "panel set selectionFollowsLayout=true shrinkStartWindowIDs=101,102,103,104,105 "
                            "activeShrinkDuration=0.322 activeCascadeStep=0.042 hold\n");
    // A word the command does not know is refused.
    EXPECT_EQ(r.status, 2);

    // The list of start IDs still names 101, which test-close-first has just removed, as in a real
    // close where the layout before it is the starting point. The clock stands still between
    // "panel set" and the dump apart from the work already due, so the dump sees the animations at
    // their start. The 0.5 seconds after it outlast the 0.322 of the shrink, and then the reflow
    // is cleared.
    const RunResult reflow = run(QString::fromLatin1(kMailWorld) +
                                 "test-open-panel cards=5 index=1\n"
                                 "advance 1\n"
                                 "trace panel on\n"
                                 "test-close-first\n"
                                 "panel set selectionFollowsLayout=true shrinkStartWindowIDs=101,102,103,104,105 "
                                 "activeShrinkDuration=0.322 activeCascadeStep=0.042\n"
                                 "settle\n"
                                 "dump panel\n"
                                 "advance 0.5\n"
                                 "panel set shrinkStartWindowIDs=nil selectionFollowsLayout=false\n"
                                 "panel set pendingClosePageTurnRequestID=3 activeClosePageTurnRequestID=3\n"
                                 "settle\n");
    ASSERT_EQ(reflow.status, 0) << reflow.lines.join('\n').toStdString();
    const std::vector<QJsonObject> steps = linesOf(reflow, "panel", "reflow");
    ASSERT_EQ(steps.size(), 3u) << reflow.lines.join('\n').toStdString();
    EXPECT_EQ(steps[0].value("phase").toString(), QStringLiteral("start"));
    EXPECT_EQ(steps[0].value("count").toInt(), 4);
    // Ranks count from 0 over the cards that are left: 102 has 0 and 105 has 3. The closed 101 is
    // not counted.
    EXPECT_EQ(steps[0].value("ranks").toObject().value("105").toInt(), 3);
    EXPECT_EQ(steps[1].value("phase").toString(), QStringLiteral("animate"));
    EXPECT_EQ(steps[2].value("phase").toString(), QStringLiteral("end"));
    // Settled after `panel set`, the dump finds the cascade under way: four cards, 42 ms apart.
    const QJsonObject dump = linesOf(reflow, "dump", "panel").at(0);
    EXPECT_EQ(dump.value("view").toObject().value("pendingShrinkFromIDs").toArray().size(), 4);
    const QJsonArray running = dump.value("animations").toArray();
    ASSERT_EQ(running.size(), 5); // four cards and the highlight riding with card 103
    // Each card starts one cascade step after the one before it: 0, 0.042, 0.084 and 0.126
    // seconds. The steps are part of the total, so a single card moves for 0.322 - 3 * 0.042 =
    // 0.196 seconds and the last one ends at 0.322.
    for (int rank = 0; rank < 4; ++rank) {
        const QJsonObject a = running[rank].toObject();
        EXPECT_EQ(a.value("what").toString(), QStringLiteral("card %1 offset").arg(102 + rank));
        EXPECT_NEAR(a.value("delay").toDouble(), 0.042 * rank, 1e-9);
        EXPECT_NEAR(a.value("duration").toDouble(), 0.196, 1e-9);
    }
    // A page-turn request without a forced row is refused.
    const std::vector<QJsonObject> turns = linesOf(reflow, "panel", "pinnedTurn");
    // Both request IDs are set to the same number, so the missing row is what stops the turn, and
    // it must stop at this one step.
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(turns[0].value("phase").toString(), QStringLiteral("refused"));
}

TEST(SwitcherGridCommandsTest, PanelSetRunsNothingSoTwoLinesInARowFallInOneTurn)
{
    // A reflow started and cleared in the same turn never animates: its move finds itself stale.
    const RunResult r = run(QString::fromLatin1(kMailWorld) +
                            "test-open-panel cards=5 index=1\n"
                            "advance 1\n"
                            "trace panel on\n"
                            "test-close-first\n"
                            "panel set selectionFollowsLayout=true shrinkStartWindowIDs=101,102,103,104,105\n"
                            "panel set shrinkStartWindowIDs=nil selectionFollowsLayout=false\n"
                            "settle\n");
    ASSERT_EQ(r.status, 0) << r.lines.join('\n').toStdString();
    std::vector<QString> phases;
    for (const QJsonObject& step : linesOf(r, "panel", "reflow")) phases.push_back(step.value("phase").toString());
    // The two "panel set" lines give start and end at once. The move queued by the first runs only
    // at "settle", finds the reflow cleared and reports stale. If "panel set" ran pending work
    // itself, an animate phase would appear between start and end.
    EXPECT_EQ(phases, (std::vector<QString>{"start", "end", "stale"})) << r.lines.join('\n').toStdString();
}

} // namespace
} // namespace velmor::scenario
