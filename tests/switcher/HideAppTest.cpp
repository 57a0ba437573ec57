/*
 * Hides apps singly, with the hide key and in a batch, and follows each request to its one
 * outcome: hidden, failed or superseded. A hide asks the app first, falls back to an AX write when
 * that is not confirmed, then polls every 0.08 s for up to 1.2 s; a reconcile follows 3 s after
 * the latest hide. The key and the batch dim the cards at once and put them back if the hide
 * fails. Tests choose how the simulated app responds and compare cards, outcomes and log as the
 * clock advances.
 */
#include "WindowActionTestWorld.h"

#include "actions/HideConfirmationTokens.h"
#include "platform/dispatch/Dispatch.h"
#include "switcher/OpenSession.h"
#include "switcher/WindowActions.h"

namespace velmor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Mail's session with a card of Notes (201) after Mail's cards, and the outcomes of hides.
class HideAppTest : public WindowActionTest {
protected:
    // Builds the Notes card from a copy of Mail's first card, so at least one Mail card must
    // exist. Mail's current Space gives 101 and 102 at indexes 0 and 1, which puts Notes at 2.
    // Only the ID, title, pid and element differ from the copy.
    void openMailAndNotes(std::optional<uint32_t> selected = std::nullopt)
    {
        openMail(QStringLiteral("current"));
        AXWindowInfo notes = switcher().session().cards().front();
        notes.windowID = 201;
        notes.title = QStringLiteral("Notes");
        notes.owner.pid = kNotes;
        notes.window.reset();
        switcher().session().cardsForTesting().push_back(notes);
        // Thumbnails stand in the same order as the cards, so the added card needs an entry of its
        // own.
        switcher().session().thumbnailsForTesting().emplace_back(filledPicture(8, 8));
        for (const AXWindowInfo& card : switcher().session().cards()) givePicture(card.windowID);
        if (selected) select(*selected);
    }
    // Calls hideApp directly, past the key and the batch, so no card is dimmed or reverted on its
    // account; the outcome is only recorded, in order of arrival.
    void hide(int32_t pid)
    {
        switcher().windowActions().hideApp(app(pid), pid, [this, pid](HideOutcome outcome) { outcomes.emplace_back(pid, outcome); });
    }
    // Changes a copy of the present behaviour and sets it back whole, so fields the callback
    // leaves alone keep their earlier values.
    void setBehaviour(int32_t pid, const std::function<void(sim::AppBehaviour&)>& change)
    {
        sim::AppBehaviour behaviour = sim.app(pid)->behaviour;
        change(behaviour);
        sim.setBehaviour(pid, behaviour);
    }
    // Counts writes for every app together, refused ones included: the case with an AX error still
    // expects 1.
    size_t axHiddenWrites() const
    {
        size_t count = 0;
        for (const sim::CallRecord& call : sim.recorder().calls(QStringLiteral("ax"), QStringLiteral("setAttribute")))
            if (call.arg(QStringLiteral("attribute")).asString() == ax::kAXHiddenAttribute) ++count;
        return count;
    }
    bool hiddenInWorld(int32_t pid) { return sim.app(pid)->hidden; }
    std::vector<bool> hiddenCards()
    {
        std::vector<bool> flags;
        for (const AXWindowInfo& card : switcher().session().cards()) flags.push_back(card.isAppHidden);
        return flags;
    }

    std::vector<std::pair<int32_t, HideOutcome>> outcomes;
};

// Runs one hide per case against the same app and checks when the outcome comes, how many AX
// writes it took and that it comes once.
TEST_F(HideAppTest, EachRoadEndsOnceLaterOnMainWithItsOutcomeAndLog)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        HideOutcome outcome;
        // The earliest moment allowed. Polls fall on multiples of 0.08 s: an app that hides at 0.5
        // s is missed at 0.48 s and seen at 0.56 s, and giving up at 1.2 s is the 15th poll.
        double after; // seconds until the outcome
        size_t axWrites;
        // Empty when the case expects no particular line, as when the app simply hides itself.
        QString log;
    };
    // The request itself answers false while the app stays willing, so the AX write that follows
    // can succeed at once.
    const auto faultHideRequest = [this] {
        sim.faults().add({.service = QStringLiteral("workspace"), .call = QStringLiteral("hide"),
                          .answer = sim::FaultAnswer::of(platform::Value(false))});
    };
    const Case cases[] = {
        {"hides itself", [] {}, HideOutcome::hidden, 0, 0, QString()},
        {"refused request, AX hides", [&] {
             faultHideRequest();
         }, HideOutcome::hidden, 0, 1, QStringLiteral("[AppWindowSwitcher] 原生 hide 未确认，AX 兜底隐藏成功 pid=501")},
        {"AX write refused", [&] {
             setBehaviour(kMail, [](sim::AppBehaviour& b) { b.hide = sim::Honour::ignored; });
             sim.faults().add({.service = QStringLiteral("ax"), .call = QStringLiteral("setAttribute"),
                               .detail = ax::kAXHiddenAttribute, .answer = sim::FaultAnswer::ofStatus(-25200)});
         }, HideOutcome::failed, 0, 1, QStringLiteral("[AppWindowSwitcher] 隐藏 App 失败 pid=501 native=true ax=-25200 系统拒绝")},
        {"late, confirmed by the poll", [&] {
             setBehaviour(kMail, [](sim::AppBehaviour& b) { b.hide = sim::Honour::late; b.lateDelay = 0.5; });
         }, HideOutcome::hidden, 0.56, 1, QStringLiteral("[AppWindowSwitcher] AX 隐藏异步确认成功 pid=501 延迟=560ms")},
        {"too late, the poll gives up", [&] {
             setBehaviour(kMail, [](sim::AppBehaviour& b) { b.hide = sim::Honour::late; b.lateDelay = 2; });
         }, HideOutcome::failed, 1.2, 1,
         QStringLiteral("[AppWindowSwitcher] 隐藏 App 失败 pid=501 native=true ax=0 等待超时 isHidden=false")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a visible app with default behaviour and no faults. The recorder, log
        // and outcomes are cleared only after the 4 s, so work left from the previous case cannot
        // count in this one.
        sim.unhideApp(kMail);
        setBehaviour(kMail, [](sim::AppBehaviour& b) { b = sim::AppBehaviour{}; });
        sim.faults().clear();
        env.settle();
        env.advance(4);
        sim.recorder().clear();
        env.log.clear();
        outcomes.clear();
        c.arrange();

        const double start = dispatch::uptime();
        hide(kMail);
        EXPECT_THAT(outcomes, IsEmpty()); // never within the call
        // The reconcile is booked during the call, 3 s ahead, whatever the outcome turns out to
        // be.
        EXPECT_EQ(postHideWorkItems().at(kMail).due, start + 3.0);
        while (outcomes.empty() && dispatch::uptime() < start + 2) env.advance(0.01);
        // The loop gives up after 2 s, so a completion that never comes fails here instead of
        // hanging, and the reads of the first outcome below have an element.
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].second, c.outcome);
        // Polls come 0.08 s apart: the outcome falls within one interval after its moment.
        EXPECT_GE(dispatch::uptime() - start, c.after - 0.001);
        // One interval plus 0.001 s for rounding: the 0.56 s case passes from 0.559 s up to, but
        // not including, 0.641 s.
        EXPECT_LT(dispatch::uptime() - start, c.after + 0.081);
        EXPECT_EQ(axHiddenWrites(), c.axWrites);
        if (!c.log.isEmpty()) {
            EXPECT_TRUE(env.hasLog(c.log)) << env.log.lines().join(u'\n').toStdString();
        }
        EXPECT_FALSE(hideConfirmationTokens().contains(kMail));
        // Passes the 3 s mark of the reconcile and gives a second completion time to show itself.
        env.advance(3);
        EXPECT_EQ(outcomes.size(), 1u);
        EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowMonitor] hide 宽限后强制调和完成 pid=501")));
        EXPECT_FALSE(postHideWorkItems().contains(kMail));
    }
}

TEST_F(HideAppTest, ANewerHideSupersedesThePollAndMovesTheReconcile)
{
    setBehaviour(kMail, [](sim::AppBehaviour& b) { b.hide = sim::Honour::late; b.lateDelay = 2; });
    hide(kMail);
    // At 1.0 s the first poll is still running, since it would give up at 1.2 s. Its next tick, at
    // 1.04 s, meets the newer hide, which is why 0.1 s more is enough.
    env.advance(1.0);
    const double second = dispatch::uptime();
    hide(kMail);
    env.advance(0.1);
    // The first poll learns of the second hide and reports it instead of vanishing.
    EXPECT_THAT(outcomes, ElementsAre(std::pair{kMail, HideOutcome::superseded}));
    EXPECT_EQ(postHideWorkItems().at(kMail).due, second + 3.0);
    // Reaches 2.1 s. The app hides 2 s after the first request and the second poll, started at 1.0
    // s, sees it at 2.04 s, before its own limit at 2.2 s.
    env.advance(1.0);
    EXPECT_THAT(outcomes, ElementsAre(std::pair{kMail, HideOutcome::superseded}, std::pair{kMail, HideOutcome::hidden}));
    // One reconcile, 3 s after the latest hide.
    env.advance(2.5);
    // The clock stands at 4.6 s, past both the first due time of 3.0 s and the moved one of 4.0 s;
    // a first reconcile left in place would make two lines.
    EXPECT_EQ(env.log.matching(QStringLiteral("hide 宽限后强制调和完成 pid=501")).size(), 1u);
}

TEST_F(HideAppTest, TheHideKeyDimsTheAppsCardsAndMovesOnToAnotherApp)
{
    openMailAndNotes(101);
    switcher().windowActions().toggleHideSelectedApp();
    // At once: Mail's cards dimmed and frozen, the highlight on Notes' card.
    EXPECT_THAT(hiddenCards(), ElementsAre(true, true, false));
    EXPECT_TRUE(frozen(101));
    EXPECT_TRUE(frozen(102));
    EXPECT_EQ(switcher().session().selectedIndex(), 2);
    env.advance(0.5);
    EXPECT_TRUE(hiddenInWorld(kMail));
    EXPECT_THAT(hiddenCards(), ElementsAre(true, true, false));

    // Again on a dimmed card: shown, pictures released, the highlight on the other app again.
    select(102);
    switcher().windowActions().toggleHideSelectedApp();
    env.advance(0.5);
    EXPECT_FALSE(hiddenInWorld(kMail));
    EXPECT_THAT(hiddenCards(), ElementsAre(false, false, false));
    EXPECT_FALSE(frozen(102));
    EXPECT_EQ(switcher().session().selectedIndex(), 2);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 恢复显示选中 App pid=501 wid=102")));
}

TEST_F(HideAppTest, AFailedHideOrAMissingAppRevertsAndHighlightsTheAppsFirstCard)
{
    // Every card is Mail's: the highlight stays; the refusal reverts and selects Mail's first card.
    openMail(QStringLiteral("current"), 102);
    givePicture(101);
    givePicture(102);
    setBehaviour(kMail, [](sim::AppBehaviour& b) { b.hide = sim::Honour::ignored; });
    switcher().windowActions().toggleHideSelectedApp();
    // Index 1 is still 102, as there is no card of another app to move to.
    EXPECT_EQ(switcher().session().selectedIndex(), 1);
    // Longer than the 1.2 s a poll lasts, so the refusal is certain by now.
    env.advance(1.5);
    EXPECT_THAT(hiddenCards(), ElementsAre(false, false));
    EXPECT_FALSE(frozen(101));
    EXPECT_EQ(switcher().session().selectedIndex(), 0);
    endSession();

    // A card whose app is gone.
    openMailAndNotes(201);
    sim.terminateApp(kNotes);
    env.settle();
    switcher().windowActions().toggleHideSelectedApp();
    // Checked without advancing the clock: with no app to ask, the cards must be back as they were
    // when the press returns. Index 2 is the first card of Notes itself.
    EXPECT_THAT(hiddenCards(), ElementsAre(false, false, false));
    EXPECT_EQ(switcher().session().selectedIndex(), 2);
    EXPECT_FALSE(frozen(201));
}

TEST_F(HideAppTest, TheKeysUnhideSupersedesAPollAndTheHideKeyIgnoresIt)
{
    setBehaviour(kMail, [](sim::AppBehaviour& b) { b.hide = sim::Honour::late; b.lateDelay = 1.0; });
    openMailAndNotes(101);
    switcher().windowActions().toggleHideSelectedApp();
    // Leaves the first poll unfinished: the app would hide only at 1.0 s.
    env.advance(0.2);
    select(101);
    switcher().windowActions().toggleHideSelectedApp(); // shown again before the hide confirmed
    // Runs past both the late hide at 1.0 s and the poll's limit at 1.2 s, the two moments at
    // which the outdated hide could still touch the cards.
    env.advance(2.0);
    EXPECT_FALSE(hideConfirmationTokens().contains(kMail));
    // Neither a revert (which would select Mail's first card) nor a reload of a hidden state.
    EXPECT_THAT(hiddenCards(), ElementsAre(false, false, false));
    EXPECT_EQ(switcher().session().selectedIndex(), 2);
}

// The choice is made per app, not per card: with 102 selected and the setting off, Mail's other
// card 101 stays undimmed as well.
TEST_F(HideAppTest, TheBatchHidesEachAppOnceAndKeepsTheSelectedOneWhenAsked)
{
    struct Case {
        const char* name;
        bool includesSelected;
        std::vector<bool> hidden;
    };
    const Case cases[] = {
        {"includes the selected app", true, {true, true, true}},
        {"leaves the selected app", false, {false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults::set(QStringLiteral("switcher.batchActionIncludesSelected"), platform::Value(c.includesSelected));
        openMailAndNotes(102);
        // The setup is not to be counted; from here there is one hideApp entry per app, so three
        // cards give 2, or 1 without Mail.
        entries.clear();
        switcher().windowActions().batchHideApps();
        EXPECT_EQ(hiddenCards(), c.hidden);
        env.advance(1.0);
        EXPECT_EQ(argsOf(QStringLiteral("hideApp")).size(), c.includesSelected ? 2u : 1u);
        EXPECT_EQ(hiddenInWorld(kMail), c.includesSelected);
        EXPECT_TRUE(hiddenInWorld(kNotes));
        EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 批量隐藏完成 请求=%1 成功=%1").arg(c.includesSelected ? 2 : 1)));
        EXPECT_THAT(actionsMatching(QStringLiteral("repull")), ElementsAre("repull scheduled", "repull applied"));
        // Close the panel and show both apps before the next case, then wait out the 3 s
        // reconciles so that none runs into it.
        endSession();
        sim.unhideApp(kMail);
        sim.unhideApp(kNotes);
        env.advance(4);
    }

    // Nothing left to hide: every card shows its app hidden already.
    openMailAndNotes(102);
    // Only the cards say hidden; the apps themselves were shown again above. The batch goes by the
    // cards and finds nothing to ask for.
    for (AXWindowInfo& card : switcher().session().cardsForTesting()) card.isAppHidden = true;
    switcher().windowActions().batchHideApps();
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 批量隐藏无未隐藏 App，卡片数=3")));
}

TEST_F(HideAppTest, TheBatchCountsFailuresAndSupersededHidesToItsSummary)
{
    // Mail hides; Notes confirms late and is superseded by a newer hide of its own.
    setBehaviour(kNotes, [](sim::AppBehaviour& b) { b.hide = sim::Honour::late; b.lateDelay = 0.6; });
    openMailAndNotes(101);
    switcher().windowActions().batchHideApps();
    env.advance(0.2);
    // Comes while the batch still waits for Notes, which would hide at 0.6 s. The batch's own hide
    // of Notes then ends as superseded: counted among the 2 requests, not among the successes, yet
    // enough to complete the summary.
    hide(kNotes);
    env.advance(2.0);
    // Nothing reverted: the newer hide decides Notes; the summary comes, the re-pull with it (which
    // reads Mail's panel again: Notes' card, not Mail's, leaves it).
    EXPECT_THAT(hiddenCards(), ElementsAre(true, true));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 批量隐藏完成 请求=2 成功=1")));
    EXPECT_THAT(actionsMatching(QStringLiteral("repull")), ElementsAre("repull scheduled", "repull applied"));
    endSession();
    sim.unhideApp(kMail);
    sim.unhideApp(kNotes);
    env.advance(4);

    // Every app fails: the summary, but no re-pull.
    setBehaviour(kMail, [](sim::AppBehaviour& b) { b.hide = sim::Honour::ignored; });
    setBehaviour(kNotes, [](sim::AppBehaviour& b) { b.hide = sim::Honour::ignored; });
    env.log.clear();
    openMailAndNotes(101);
    switcher().windowActions().batchHideApps();
    env.advance(2.0);
    EXPECT_THAT(hiddenCards(), ElementsAre(false, false, false));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 批量隐藏完成 请求=2 成功=0")));
    // A re-pull needs at least one app that was really hidden; here the reverted cards already
    // match the apps.
    EXPECT_THAT(actionsMatching(QStringLiteral("repull")), IsEmpty());
}

TEST_F(HideAppTest, CompletionsAfterThePanelClosedDoNothing)
{
    setBehaviour(kMail, [](sim::AppBehaviour& b) { b.hide = sim::Honour::late; b.lateDelay = 0.5; });
    openMailAndNotes(201);
    switcher().windowActions().batchHideApps();
    // Outcomes never arrive within the call, so both hides are still open when the panel goes. The
    // 2 s that follow let them finish with no session left to report to.
    endSession();
    env.advance(2.0);
    EXPECT_THAT(env.log.matching(QStringLiteral("批量隐藏完成")), IsEmpty());
    EXPECT_THAT(actionsMatching(QStringLiteral("repull")), IsEmpty());
}

} // namespace
} // namespace velmor::test
