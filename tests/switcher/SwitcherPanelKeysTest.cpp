/*
 * Feeds key events to an open switcher session and checks which action each one leads to. Keys
 * enter directly through handlePanelKeyDown, through handlePanelKeyEvent, which also minds
 * suspended hot keys and the calling thread, or through the simulated keyboard and its monitors.
 * Results are read from entry traces, which the class turns into strings and actions() hands out
 * once. The session is live, so a key that ends it or moves the selection changes what the next
 * key meets, and tests reset that where it matters. The starting point is ⌥ held and index 1,
 * window 102, selected.
 */
#include "switcher/AppWindowSwitcher.h"
#include "support/KeyNames.h"

#include "launcher/GlobalHotkeyRegistry.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/events/KeyCodes.h"
#include "platform/screens/Panel.h"
#include "platform/sim/EventsBackend.h"
#include "platform/workspace/Workspace.h"
#include "split/SplitLayoutSelection.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelKeys.h"
#include "switcher/SplitController.h"
#include "switcher/SwitcherActionKey.h"
#include "switcher/TriggerKeys.h"

#include "SwitcherPanelFixture.h"

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The code of A is 0, and A is the batch key in these tests. Zero is therefore a real key and
// can't stand for no key.
constexpr events::KeyCode kW = 13, kA = 0, kGrave = 50, kQ = 12, kF = 3, kH = 4, kSpace = 49, kC = 8, kX = 7;

// A session over Mail's four windows opened by ⌥⇥, as the app hot key opens it.
class SwitcherPanelKeysTest : public SwitcherPanelFixture {
protected:
    // The order matters: the windows must exist and ⌥ must be down before the session opens. The
    // trace sink comes last, so the calls that open the session and select the card are not
    // recorded as actions.
    SwitcherPanelKeysTest()
    {
        // 101 to 104 are the numbers cards(4) gives its cards, so an action on a card finds a
        // window with that number.
        for (uint32_t wid = 101; wid <= 104; ++wid)
            sim.openWindow({.wid = wid, .pid = 501, .title = QStringLiteral("Window %1").arg(wid)});
        env.settle();
        sim.events().setModifiers(kOpt);
        s.openSwitcherSession(workspace::runningApplication(501), cards(4), kTab, kOpt);
        s.session().select(1);
        entries.clear();
        // Booleans print as true / false here.
        actionToken = addEntryTraceSink([this](const QString& name, const platform::ValueDict& args) {
            // The dispatch's own entry, the live start the session's capture makes once its page is
            // pictured, the video's update at each reload while the live refresh runs, and what a
            // minimize, a hide or a close does on its way (its freeze, the live pause, its commands, the
            // app's hide, its attempt, the pictures of the cards after it).
            static const QStringList kNotActions = {
                QStringLiteral("handlePanelKeyDown"),    QStringLiteral("startLiveThumbnailRefresh"),
                QStringLiteral("updateSelectedWindowVideo"), QStringLiteral("freezeLastFrames"),
                QStringLiteral("pauseLiveThumbnailRefresh"), QStringLiteral("minimizeWindowOnQueue"),
                QStringLiteral("attemptCloseWindow"),    QStringLiteral("playCloseEffectInPlace"),
                QStringLiteral("captureMissingThumbnails"), QStringLiteral("hideApp")};
            // Filtering goes by name, so an entry added to one of these paths shows up as an
            // unexpected action until it is listed above.
            if (kNotActions.contains(name)) return;
            QStringList parts;
            for (const auto& [k, v] : args) {
                // The outer test asks whether the value is a boolean at all and the inner one
                // which it is; without the inner one false would print as true. A value that is
                // neither boolean nor integer prints as -1.
                const QString text = v.asBool() ? (*v.asBool() ? QStringLiteral("true") : QStringLiteral("false"))
                                                : QString::number(v.asInt64().value_or(-1));
                parts << k + QLatin1Char('=') + text;
            }
            recorded.push_back(parts.isEmpty() ? name : name + QLatin1Char(' ') + parts.join(QLatin1Char(' ')));
        });
    }
    // The sink holds `this` and writes to `recorded`, so it has to go before the members are
    // destroyed. The base class removes its own sink afterwards.
    ~SwitcherPanelKeysTest() override { removeEntryTraceSink(actionToken); }

    // The flags are only those the event carries. The simulated keyboard's modifiers are separate,
    // and a test that needs both to agree has to set them itself.
    static events::AppEvent key(events::KeyCode code, events::ModifierFlags flags, bool repeat = false)
    {
        events::AppEvent event;
        event.type = events::kEventKeyDown;
        event.keyCode = code;
        event.modifierFlags = flags;
        event.isARepeat = repeat;
        return event;
    }

    // The entries the keys led to since the last look, without the dispatch's own.
    std::vector<QString> actions() { return std::exchange(recorded, {}); }

    std::vector<QString> recorded;
    int actionToken = 0;
};

// Being handled and having an action are separate. A held ⌥Q is swallowed without doing anything,
// while a held C is not handled and passes on. A held ⌥W acts on the repeat as well.
TEST_F(SwitcherPanelKeysTest, EachKeyReachesItsMeaningWithTheTriggerHeldOrUp)
{
    const struct {
        const char* name;
        events::KeyCode code;
        events::ModifierFlags flags;
        bool repeat;
        bool handled;
        std::vector<QString> actions;
    } cases[] = {
        {"⌥W closes", kW, kOpt, false, true, {"closeSelectedWindow index=1 wid=102"}},
        {"⌥⇧W closes too", kW, kOpt | kShift, false, true, {"closeSelectedWindow index=1 wid=102"}},
        {"a held ⌥W closes again", kW, kOpt, true, true, {"closeSelectedWindow index=1 wid=102"}},
        {"W after ⌥ is up passes", kW, 0, false, false, {}},
        {"⌥` minimizes the card", kGrave, kOpt, false, true, {"minimizeSelectedWindow index=1 wid=102"}},
        {"⌥F toggles full screen", kF, kOpt, false, true, {"toggleFullScreenSelectedWindow index=1 wid=102"}},
        {"⌥H hides the app", kH, kOpt, false, true, {"toggleHideSelectedApp index=1 wid=102"}},
        {"⌥Q opens the split popup", kQ, kOpt, false, true, {"handleSplitKey reverse=false"}},
        {"a held ⌥Q does not open it again", kQ, kOpt, true, true, {}},
        {"C copies the features", kC, 0, false, true, {"captureExclusionFeatures index=1 wid=102"}},
        {"⌥C copies them too", kC, kOpt, false, true, {"captureExclusionFeatures index=1 wid=102"}},
        {"⌘C passes", kC, kCmd, false, false, {}},
        {"a held C passes", kC, 0, true, false, {}},
        {"the trigger key steps and arms the repeat", kTab, kOpt, false, true, {"moveSelection direction=1", "armTriggerRepeat"}},
        {"a trigger repeat passes", kTab, kOpt, true, false, {}},
        {"the trigger key without ⌥ passes", kTab, 0, false, false, {}},
        {"another key passes", kX, kOpt, false, false, {}},
    };
    for (const auto& c : cases) {
        // Gives each case the same start. An open split popup would take all later keys, and the
        // trigger key moves the selection off index 1. `recorded` is cleared after the popup
        // closes, so anything traced by that closing is dropped.
        s.split().closeSplitLayoutPopup(true);
        recorded.clear();
        s.session().select(1);
        EXPECT_EQ(s.handlePanelKeyDown(key(c.code, c.flags, c.repeat)), c.handled) << c.name;
        EXPECT_EQ(actions(), c.actions) << c.name;
        // No key in the table may end the session, since the cases after it still need it.
        EXPECT_TRUE(s.switcherWindow()) << c.name;
    }
}

TEST_F(SwitcherPanelKeysTest, TheBatchKeyHeldTurnsMinimizeAndHideToAllCardsUntilItIsReleased)
{
    // The held state of A is remembered between events, so the key-downs that follow are read
    // differently although nothing in them mentions A.
    EXPECT_TRUE(s.handlePanelKeyDown(key(kA, kOpt)));
    EXPECT_TRUE(s.triggerKeys().batchActionKeyIsDown());
    EXPECT_THAT(actions(), IsEmpty()); // the batch key alone does nothing
    s.handlePanelKeyDown(key(kGrave, kOpt));
    s.handlePanelKeyDown(key(kH, kOpt));
    // A repeat of the minimize key is no batch: it minimizes the highlighted card.
    s.handlePanelKeyDown(key(kGrave, kOpt, true));
    // Batch entries carry the highlighted card's index and number too, so only the name tells them
    // apart. The third entry shows the repeat falling back to the single card while A is still
    // down.
    EXPECT_THAT(actions(), ElementsAre("batchMinimizeWindows index=1 wid=102", "batchHideApps index=1 wid=102",
                                       "minimizeSelectedWindow index=1 wid=102"));

    // The release reaches the session's key-up handler.
    sim.events().keyUp(kA);
    // The release comes from the simulated keyboard and not from a direct call, so it has to be
    // delivered before the state can be checked.
    env.settle();
    EXPECT_FALSE(s.triggerKeys().batchActionKeyIsDown());
    s.handlePanelKeyDown(key(kGrave, kOpt));
    EXPECT_THAT(actions(), ElementsAre("minimizeSelectedWindow index=1 wid=102"));

    // The batch key counts without the trigger held too.
    s.handlePanelKeyDown(key(kA, 0));
    EXPECT_TRUE(s.triggerKeys().batchActionKeyIsDown());
}

TEST_F(SwitcherPanelKeysTest, ShiftWithTheTriggerKeyStepsBack)
{
    // Keyboard and event both carry ⇧, so the two agree. A step back from index 1 gives 0, where a
    // step forward would give 2.
    sim.events().setModifiers(kOpt | kShift);
    EXPECT_TRUE(s.handlePanelKeyDown(key(kTab, kOpt | kShift)));
    EXPECT_EQ(s.session().selectedIndex(), 0);
    // Stepping back arms the repeat just as stepping forward does: the key counts as down and the
    // first timer is set.
    EXPECT_TRUE(s.triggerKeys().triggerKeyIsDown());
    EXPECT_TRUE(s.triggerKeys().triggerInitialRepeatTimer());
}

TEST_F(SwitcherPanelKeysTest, TheCancelKeyEndsTheSessionWhetherOrNotTheTriggerIsHeld)
{
    for (const events::ModifierFlags flags : {kOpt, events::ModifierFlags(0)}) {
        // The first round ends the session the fixture opened, so the second has to open one
        // before it can cancel anything.
        if (!s.switcherWindow()) s.openSwitcherSession(workspace::runningApplication(501), cards(4), kTab, kOpt);
        EXPECT_TRUE(s.handlePanelKeyDown(key(kEsc, flags))) << flags;
        EXPECT_FALSE(s.switcherWindow()) << flags;
        EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 操作键触发 action=cancel")));
    }
}

// While ⌥ is held, the binding's own modifiers are required on top of it: ⌥Esc is refused and
// ⌥⇧Esc cancels. Once ⌥ is up, the bare key is enough.
TEST_F(SwitcherPanelKeysTest, ACancelBindingWithShiftNeedsItWhileTheTriggerIsHeldButNotOnceItIsUp)
{
    // The binding is saved with the session already open and counts from the next key on, with no
    // reopening.
    save(kEsc, kShift, SwitcherActionKey::cancel);
    EXPECT_FALSE(s.handlePanelKeyDown(key(kEsc, kOpt)));
    EXPECT_TRUE(s.switcherWindow());
    EXPECT_TRUE(s.handlePanelKeyDown(key(kEsc, kOpt | kShift)));
    EXPECT_FALSE(s.switcherWindow());

    s.openSwitcherSession(workspace::runningApplication(501), cards(4), kTab, kOpt);
    EXPECT_TRUE(s.handlePanelKeyDown(key(kEsc, 0)));
    EXPECT_FALSE(s.switcherWindow());
}

TEST_F(SwitcherPanelKeysTest, SpaceConfirmsTheHighlightedCardWithAnyModifiersAndOnRepeats)
{
    // ⌘ and the repeat flag each make C pass in the table above; space accepts both together.
    EXPECT_TRUE(s.handlePanelKeyDown(key(kSpace, kCmd, true)));
    EXPECT_FALSE(s.switcherWindow());
    // Contains and not ElementsAre, because confirming also ends the session and may trace further
    // entries.
    EXPECT_THAT(actions(), testing::Contains(QStringLiteral("confirmSelection index=1")));
}

// Tests the order of lookup: with ⌥ held, bound actions come before the confirm built into space.
// The other way round, this key would end the session.
TEST_F(SwitcherPanelKeysTest, AnActionBoundToSpaceWinsWhileTheTriggerIsHeld)
{
    save(kSpace, 0, SwitcherActionKey::close);
    EXPECT_TRUE(s.handlePanelKeyDown(key(kSpace, kOpt)));
    EXPECT_TRUE(s.switcherWindow());
    EXPECT_THAT(actions(), ElementsAre("closeSelectedWindow index=1 wid=102"));
}

TEST_F(SwitcherPanelKeysTest, AnOpenSplitPopupTakesEveryKeyAndEscClosesOnlyIt)
{
    // Putting the popup in place directly means no split key is pressed during setup, so the
    // entries checked below come from the keys alone.
    s.split().setLayoutPopupForTesting(std::make_unique<screens::Panel>(QStringLiteral("split")),
                                       std::make_shared<SplitLayoutSelection>());
    EXPECT_TRUE(s.handlePanelKeyDown(key(kQ, kOpt, true)));         // repeats cycle the popup
    EXPECT_TRUE(s.handlePanelKeyDown(key(kQ, kOpt | kShift)));      // ⇧ steps back
    EXPECT_TRUE(s.handlePanelKeyDown(key(kW, kOpt)));               // swallowed, nothing closes
    EXPECT_TRUE(s.handlePanelKeyDown(key(kH, kOpt)));               // no hide while the popup is open
    EXPECT_THAT(actions(), ElementsAre("handleSplitKey reverse=false", "handleSplitKey reverse=true"));

    // Reverse modifiers that are part of the split binding do not reverse.
    save(kQ, kShift, SwitcherActionKey::split);
    // The same key and flags gave reverse=true before the binding was saved. Now ⇧ is needed to
    // press the binding at all, and reading it as reverse too would leave no way to step forward.
    EXPECT_TRUE(s.handlePanelKeyDown(key(kQ, kOpt | kShift)));
    EXPECT_THAT(actions(), ElementsAre("handleSplitKey reverse=false"));

    EXPECT_TRUE(s.handlePanelKeyDown(key(kEsc, kOpt)));
    EXPECT_FALSE(s.split().layoutPopupPanel());
    EXPECT_TRUE(s.switcherWindow());
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 分屏弹窗被取消组合键关闭，本次不分屏")));
}

TEST_F(SwitcherPanelKeysTest, TheMonitorsSwallowOnlyHandledKeysAndNothingWhileHotKeysAreSuspended)
{
    // Sends one press and release and reports where the key-down went. Earlier fates are cleared
    // first, or an old key-down would be found instead. ⌥ is still down from the constructor, so
    // the codes arrive as ⌥X and ⌥W.
    const auto fateOf = [&](events::KeyCode code) {
        sim.events().clearFates();
        sim.events().keyDown(code);
        sim.events().keyUp(code);
        env.settle();
        for (const auto& fate : sim.events().fates())
            if (fate.event.type == events::kEventKeyDown) return fate.to;
        // Reached when no key-down got a fate. `tap` matches neither expectation below, so a lost
        // key fails the test.
        return sim::EventsBackend::Fate::To::tap;
    };
    using To = sim::EventsBackend::Fate::To;
    EXPECT_EQ(fateOf(kX), To::app);
    EXPECT_EQ(fateOf(kW), To::monitor);
    EXPECT_THAT(actions(), ElementsAre("closeSelectedWindow index=1 wid=102"));

    // A key recorder records: the monitors' entry lets every key pass.
    GlobalHotkeyRegistry::shared().suspendAll();
    EXPECT_FALSE(s.panelKeys().handlePanelKeyEvent(key(kW, kOpt)));
    // Esc is tried as well as W, so that not even cancel gets through while a recorder is at work.
    EXPECT_FALSE(s.panelKeys().handlePanelKeyEvent(key(kEsc, kOpt)));
    EXPECT_TRUE(s.switcherWindow());
    EXPECT_THAT(actions(), IsEmpty());
    // The registry is shared, so leaving it suspended would reach beyond this test. The checks
    // before this line are EXPECT and not ASSERT: a failure there doesn't return early, and hot
    // keys are still resumed.
    GlobalHotkeyRegistry::shared().resumeAll();
    EXPECT_TRUE(s.panelKeys().handlePanelKeyEvent(key(kW, kOpt)));
}

TEST_F(SwitcherPanelKeysTest, OffMainTheKeyIsReportedHandledAndDispatchedOnMain)
{
    // -1 means the block has not run, which a start value of 0 would confuse with a refusal. It is
    // atomic because another thread writes it.
    std::atomic<int> answer{-1};
    // The block refers to this test's locals, so the settling below has to let it finish before
    // the test returns. The action on the main queue must have run by then too, or its entry would
    // be missing.
    dispatch::global().async([&] { answer = s.panelKeys().handlePanelKeyEvent(key(kW, kOpt)) ? 1 : 0; });
    env.settle();
    EXPECT_EQ(answer.load(), 1);
    EXPECT_THAT(actions(), ElementsAre("closeSelectedWindow index=1 wid=102"));
}

} // namespace
} // namespace velmor::test
