/*
 * Plays key presses into a simulated event system and checks whether the blocker's event tap
 * swallows them or lets them reach the active app. Each test installs the shared blocker before
 * sending keys, then compares three records: where the key events ended, what the switcher log
 * received, and which pressed or released notifications were posted. A swallowed press has to show
 * up in all three as one press followed by one release. Reading the key fates also clears them, so
 * each reading covers just the events since the previous one.
 */
#include "launcher/AllAppsCommandTabBlocker.h"

#include "launcher/SwitcherEntryLog.h"
#include "platform/events/Events.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/sim/EventsBackend.h"
#include "support/SimEnvironment.h"

#include <gmock/gmock.h>

namespace velmor {
namespace {

using namespace events;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using To = sim::EventsBackend::Fate::To;

// Combines the simulated system with the two places where the blocker's output can be seen: the
// switcher log and the notification observer.
class AllAppsCommandTabBlockerTest : public test::SimTest {
protected:
    void SetUp() override
    {
        // An app has to be running and active, since the tests expect keys that pass the tap to
        // end at an app.
        sim.addDisplay().addSpace();
        sim.launchApp({.pid = 501, .bundleId = QStringLiteral("com.a"), .name = QStringLiteral("A")});
        sim.activateApp(501);
        env.settle();
        // The lambda captures this, so the token is kept and the observer removed in TearDown,
        // before the fixture goes away.
        token = notifications::defaultCenter().addObserver(kAllAppsCommandTabIntercepted, [this](const notifications::Notification& n) {
            const platform::Value* pressed = nullptr;
            if (auto it = n.userInfo.find(QStringLiteral("isPressed")); it != n.userInfo.end()) pressed = &it->second;
            // A notification without isPressed, or with a value that is not a boolean, is recorded
            // as false, the same as a release.
            announcements.push_back(pressed && pressed->asBool().value_or(false));
        });
    }
    void TearDown() override { notifications::defaultCenter().removeObserver(token); }

    AllAppsCommandTabBlocker& blocker = AllAppsCommandTabBlocker::shared();
    test::SwitcherEntryLog switcher;
    std::vector<bool> announcements;
    int token = 0;

    // Where the key events of the last action ended (key-downs and key-ups only).
    std::vector<To> keyFates()
    {
        std::vector<To> out;
        // Modifier changes also pass through the event system; they are left out so that one Tab
        // press gives exactly two fates.
        for (const auto& f : sim.events().fates())
            if (f.event.type == kEventKeyDown || f.event.type == kEventKeyUp) out.push_back(f.to);
        // Clearing here lets a test check step after step without the earlier events turning up
        // again.
        sim.events().clearFates();
        return out;
    }
};

TEST_F(AllAppsCommandTabBlockerTest, CommandTabIsSwallowedAndBecomesTheAllAppsTrigger)
{
    blocker.install();
    ASSERT_TRUE(blocker.isInstalled);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AllAppsCommandTabBlocker] ⌘Tab 拦截 tap 安装成功，系统原生应用切换器已屏蔽")));
    // Command goes down as an event of its own, so the Tab key-down that follows carries the
    // Command flag.
    sim.events().pressModifiers(kCommandFlag);
    sim.events().keyDown(key::kTab);
    // The trigger line holds the key code and the modifiers: 48 is Tab, 0x100000 is Command alone.
    EXPECT_THAT(switcher.entries, ElementsAre(QStringLiteral("allApps 48 0x100000")));
    EXPECT_THAT(announcements, ElementsAre(true));
    sim.events().keyUp(key::kTab);
    EXPECT_THAT(switcher.entries, ElementsAre(QStringLiteral("allApps 48 0x100000"), QStringLiteral("keyUp 48")));
    EXPECT_THAT(announcements, ElementsAre(true, false));
    EXPECT_THAT(keyFates(), ElementsAre(To::tap, To::tap));
}

TEST_F(AllAppsCommandTabBlockerTest, HeldCommandTabRepeatsAreSwallowedWithoutFurtherTriggers)
{
    blocker.install();
    sim.events().pressModifiers(kCommandFlag);
    sim.events().keyDown(key::kTab);
    env.advance(1.0); // the initial delay, then several repeats
    sim.events().keyUp(key::kTab);
    const auto fates = keyFates();
    // The first key-down and the key-up make two fates; more than three means at least two repeats
    // came in between, so the loop below really covers repeats.
    EXPECT_GT(fates.size(), 3u);
    for (To to : fates) EXPECT_EQ(to, To::tap);
    // Repeats are swallowed but add no trigger line, so a long hold reads the same as a short
    // press.
    EXPECT_THAT(switcher.entries, ElementsAre(QStringLiteral("allApps 48 0x100000"), QStringLiteral("keyUp 48")));
    EXPECT_THAT(announcements, ElementsAre(true, false));
}

TEST_F(AllAppsCommandTabBlockerTest, OnlyTabWithCommandAloneAmongCommandOptionControlIsCaught)
{
    struct Case {
        const char* name;
        KeyChord chord;
        bool caught;
    };
    // Shift and Caps Lock are ignored when the chord is matched, while Option stops the match even
    // with Command held. Control-Tab, plain Tab and Command with another key go through.
    const Case cases[] = {
        {"command-tab", {key::kTab, kCommandFlag}, true},
        {"shift-command-tab", {key::kTab, kShiftFlag | kCommandFlag}, true},
        {"command-tab with caps lock", {key::kTab, kCapsLockFlag | kCommandFlag}, true},
        {"option-command-tab", {key::kTab, kOptionFlag | kCommandFlag}, false},
        {"control-tab", {key::kTab, kControlFlag}, false},
        {"tab", {key::kTab, 0}, false},
        {"command-grave", {key::kGrave, kCommandFlag}, false},
    };
    blocker.install();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The switcher log and the announcements build up over the loop, so both are emptied to
        // judge each chord by itself.
        switcher.clear();
        announcements.clear();
        sim.events().pressKey(c.chord);
        env.settle();
        if (c.caught) {
            EXPECT_THAT(keyFates(), ElementsAre(To::tap, To::tap));
            // Two lines are the trigger and the key-up; their text is not compared here because
            // the chords differ in modifiers.
            EXPECT_EQ(switcher.entries.size(), 2u);
            EXPECT_THAT(announcements, ElementsAre(true, false));
        } else {
            EXPECT_THAT(keyFates(), ElementsAre(To::app, To::app));
            EXPECT_THAT(switcher.entries, IsEmpty());
            EXPECT_THAT(announcements, IsEmpty());
        }
    }
}

TEST_F(AllAppsCommandTabBlockerTest, ReleasingCommandFirstStillEndsThePressAndALoneKeyUpPasses)
{
    blocker.install();
    sim.events().pressModifiers(kCommandFlag);
    sim.events().keyDown(key::kTab);
    // The Tab key-up now arrives without the Command flag. It must still be swallowed, or the app
    // would see a release whose press it never got and the switcher would stay open for a press
    // that has ended.
    sim.events().releaseModifiers(kCommandFlag);
    sim.events().keyUp(key::kTab);
    EXPECT_THAT(keyFates(), ElementsAre(To::tap, To::tap));
    EXPECT_THAT(announcements, ElementsAre(true, false));

    // A Tab key-up with no swallowed press before it goes on.
    sim.events().keyDown(key::kTab);
    // The reverse case: the key-down passed without Command, and the key-up now carries it. What
    // decides is whether the key-down was swallowed, not the flags of the key-up.
    sim.events().pressModifiers(kCommandFlag);
    sim.events().keyUp(key::kTab);
    EXPECT_THAT(keyFates(), ElementsAre(To::app, To::app));
    EXPECT_THAT(announcements, ElementsAre(true, false));
}

TEST_F(AllAppsCommandTabBlockerTest, ATapTheSystemDisabledIsEnabledAgainByItsNotice)
{
    blocker.install();
    // The system can switch a tap off for either of two reasons, and the blocker has to recover
    // from both.
    for (EventType reason : {kEventTapDisabledByTimeout, kEventTapDisabledByUserInput}) {
        sim.events().disableTaps(reason);
        ASSERT_FALSE(sim.events().taps().at(0).enabled);
        // The tap is off at once but its notice is still on the way, so this chord reaches the
        // app; settling then delivers the notice and the blocker enables the tap again.
        sim.events().pressKey({key::kTab, kCommandFlag}); // passes while disabled
        EXPECT_THAT(keyFates(), ElementsAre(To::app, To::app));
        env.settle(); // the notice arrives
        EXPECT_TRUE(sim.events().taps().at(0).enabled);
        sim.events().pressKey({key::kTab, kCommandFlag});
        EXPECT_THAT(keyFates(), ElementsAre(To::tap, To::tap));
    }
}

TEST_F(AllAppsCommandTabBlockerTest, InstallingTwiceLeavesOneTapAndUninstallingRemovesIt)
{
    blocker.install();
    blocker.install();
    EXPECT_EQ(sim.events().taps().size(), 1u);
    sim.events().pressModifiers(kCommandFlag);
    sim.events().keyDown(key::kTab);
    blocker.uninstall(); // ends the swallowed press: its key-up will not be caught
    EXPECT_FALSE(blocker.isInstalled);
    // The in-flight flag has to be cleared along with the tap; left set, it would make a later
    // installation swallow a key-up that belongs to no press of its own.
    EXPECT_FALSE(blocker.tabDownIntercepted);
    EXPECT_TRUE(sim.events().taps().empty());
    // Uninstalling adds the missing release itself, so the switcher and the observer both see a
    // complete press although Tab is still down.
    EXPECT_THAT(switcher.entries, ElementsAre(QStringLiteral("allApps 48 0x100000"), QStringLiteral("keyUp 48")));
    EXPECT_THAT(announcements, ElementsAre(true, false));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AllAppsCommandTabBlocker] 按住时卸载，补发松开")));

    // Installed again while Tab is still down: the real key-up passes, adding nothing.
    blocker.install();
    sim.events().keyUp(key::kTab);
    EXPECT_EQ(switcher.entries.size(), 2u);
    blocker.uninstall();
    // A second uninstall finds no tap and no press in flight, so it sends no further release.
    blocker.uninstall();
    EXPECT_EQ(switcher.entries.size(), 2u);
}

TEST_F(AllAppsCommandTabBlockerTest, InstallFailuresLeaveItUninstalled)
{
    // Without accessibility permission the blocker stops before making a tap and logs its own
    // line, distinct from the one for a failed creation.
    sim.setTrusted(false);
    blocker.install();
    EXPECT_FALSE(blocker.isInstalled);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AllAppsCommandTabBlocker] 无辅助功能权限，不安装 ⌘Tab 拦截 tap")));

    sim.setTrusted(true);
    // Permission is back, so the attempt gets as far as creating the tap, where the fault answers
    // with nothing.
    const int fault = sim.faults().add(
        {.service = QStringLiteral("events"), .call = QStringLiteral("tapCreate"), .answer = sim::FaultAnswer::none()});
    blocker.install();
    EXPECT_FALSE(blocker.isInstalled);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AllAppsCommandTabBlocker] ⌘Tab 拦截 tap 创建失败（可能无辅助功能权限）")));
    // Removed so that the next attempt gets past tap creation and fails one step later.
    sim.faults().remove(fault);

    // Without a run-loop source the tap is given up without a line.
    env.log.clear();
    sim.faults().add({.service = QStringLiteral("events"), .call = QStringLiteral("tapCreateRunLoopSource"),
                      .answer = sim::FaultAnswer::of(platform::Value(false))});
    blocker.install();
    EXPECT_FALSE(blocker.isInstalled);
    // The tap had already been created when the source failed, so it must be taken down again and
    // not left behind.
    EXPECT_TRUE(sim.events().taps().empty());
    EXPECT_THAT(env.logLines(), IsEmpty());
}

TEST_F(AllAppsCommandTabBlockerTest, WhileAKeyIsRecordedCommandTabPassesButAPressInFlightStillEnds)
{
    blocker.install();
    sim.events().pressModifiers(kCommandFlag);
    sim.events().keyDown(key::kTab);
    // Called while the swallowed Tab is still down, to show that pass-through affects new presses
    // but not the one already begun.
    blocker.beginPassThrough();
    sim.events().keyUp(key::kTab); // the press before recording began is released as usual
    sim.events().keyDown(key::kTab);
    sim.events().keyUp(key::kTab);
    blocker.endPassThrough();
    // The first pair is the press begun before recording, the second the one made during it.
    EXPECT_THAT(keyFates(), ElementsAre(To::tap, To::tap, To::app, To::app));
    EXPECT_THAT(switcher.entries, ElementsAre(QStringLiteral("allApps 48 0x100000"), QStringLiteral("keyUp 48")));
    // After pass-through ends the same chord is caught again without a new installation.
    sim.events().pressKey({key::kTab, kCommandFlag});
    EXPECT_THAT(keyFates(), ElementsAre(To::tap, To::tap));
}

} // namespace
} // namespace velmor
