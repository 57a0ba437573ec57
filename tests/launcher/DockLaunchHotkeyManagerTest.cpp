/*
 * Follows hot keys from the manager's registration to the switcher's log. App keys go through the
 * shared registry, while the all-apps key takes one of two routes: an event tap for ⌘Tab, or the
 * registry for other combinations. The tests store the all-apps setting first, since registering
 * reads it, then press simulated keys and compare the log. Starting the window monitor writes to
 * the same log, so tests that look only at keys clear it after registering. The manager, registry
 * and blocker are shared instances, and a new registration replaces what an earlier one left in
 * them.
 */
#include "launcher/DockLaunchHotkeyManager.h"

#include "inventory/AppWindowMonitor.h"
#include "launcher/AllAppsCommandTabBlocker.h"
#include "launcher/LauncherTestSupport.h"
#include "launcher/SwitcherEntryLog.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/TriggerKeys.h"
#include "platform/ax/Accessibility.h"
#include "platform/defaults/Defaults.h"
#include "platform/sim/EventsBackend.h"
#include "support/SimEnvironment.h"

#include <gmock/gmock.h>

#include <limits>

namespace velmor {
namespace {

using namespace events;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class DockLaunchHotkeyManagerTest : public test::SimTest {
protected:
    void SetUp() override
    {
        sim.addDisplay().addSpace();
        env.settle();
    }
    DockLaunchHotkeyManager& manager = DockLaunchHotkeyManager::shared();
    GlobalHotkeyRegistry& registry = GlobalHotkeyRegistry::shared();
    AllAppsCommandTabBlocker& blocker = AllAppsCommandTabBlocker::shared();
    // Keeps one line per call in order of arrival: a press with key code and modifiers in hex, a
    // release with its key code, or a monitor start with the watched apps. Comparing the whole log
    // therefore checks order as well as content.
    test::SwitcherEntryLog switcher;

    // The display text has no effect on which key is registered; it turns up in the log line of a
    // failed registration.
    static DockApp app(const QString& bundleID, KeyCode key, ModifierFlags mods, const QString& display = {})
    {
        DockApp a = test::withKey(test::manualApp(bundleID), key, mods);
        a.keyDisplay = display;
        return a;
    }
    // Sends press and release together and then settles, because hot-key callbacks wait for the
    // next main-queue turn. Tests that need a key held down send the two halves themselves.
    void press(KeyChord chord)
    {
        sim.events().pressKey(chord);
        env.settle();
    }
    // Only stores the pair. It takes effect at the next registerAll or reregisterAllAppsHotkey, so
    // it has to come before them.
    void setAllAppsKey(int64_t keyCode, int64_t modifiers)
    {
        defaults::set(QStringLiteral("switcher.allAppsHotkey.keyCode"), platform::Value(keyCode));
        defaults::set(QStringLiteral("switcher.allAppsHotkey.modifiers"), platform::Value(modifiers));
    }
    // An app's entry is owned by "app." plus its bundle identifier, the all-apps key by
    // "switcher.allApps". A ⌘Tab handled by the tap has no entry here.
    std::vector<QString> owners() const
    {
        std::vector<QString> out;
        for (const auto& [id, entry] : registry.entries()) out.push_back(entry.owner);
        return out;
    }
};

TEST_F(DockLaunchHotkeyManagerTest, AnAppsKeyReachesTheSwitcherAsPressAndRelease)
{
    manager.registerAll({app(QStringLiteral("com.apple.mail"), key::k1, kCommandFlag)});
    switcher.clear();
    sim.events().pressModifiers(kCommandFlag);
    sim.events().keyDown(key::k1);
    EXPECT_THAT(switcher.entries, IsEmpty()); // delivered on the next main-queue turn
    env.settle();
    sim.events().keyUp(key::k1);
    env.settle();
    EXPECT_THAT(switcher.entries, ElementsAre(QStringLiteral("pressed com.apple.mail 18 0x100000"),
                                              QStringLiteral("keyUp 18")));
}

TEST_F(DockLaunchHotkeyManagerTest, SlotsFollowTheListAndOnlyAppsWithKeysAreWatched)
{
    // Key code 0 with command is ⌘A, a real key; 0 with nothing is no key.
    manager.registerAll({app(QStringLiteral("com.a"), key::kA, kCommandFlag), app(QStringLiteral("com.none"), 0, 0),
                         app(QStringLiteral("com.c"), key::k3, kOptionFlag)});
    // One slot per app in list order, with an empty slot for an app that has no key, so an index
    // means the same in both lists.
    ASSERT_EQ(manager.tokens.size(), 3u);
    EXPECT_TRUE(manager.tokens[0]);
    EXPECT_FALSE(manager.tokens[1]);
    EXPECT_TRUE(manager.tokens[2]);
    EXPECT_THAT(switcher.entries, ElementsAre(QStringLiteral("monitor [com.a,com.c]")));
    EXPECT_TRUE(AppWindowMonitor::shared().isSwitchableWindow());

    press({key::kA, kCommandFlag});
    // Index 1, because the monitor's start already stands at 0.
    EXPECT_EQ(switcher.entries.at(1), QStringLiteral("pressed com.a 0 0x100000"));
}

TEST_F(DockLaunchHotkeyManagerTest, AnEmptyListRegistersOnlyTheAllAppsKeyAndStartsTheMonitorWithNothing)
{
    // ⌥1 is chosen because it goes through the registry and so shows up among the owners; the
    // default ⌘Tab would go to the tap and leave the list empty.
    setAllAppsKey(key::k1, kOptionFlag);
    manager.registerAll({});
    EXPECT_THAT(owners(), ElementsAre(QStringLiteral("switcher.allApps")));
    EXPECT_TRUE(manager.tokens.empty());
    EXPECT_THAT(switcher.entries, ElementsAre(QStringLiteral("monitor []")));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[DockLaunchHotkeyManager] 全 App 组合键注册成功 key=⌥1")));
}

TEST_F(DockLaunchHotkeyManagerTest, EveryRegistrationReplacesTheOneBefore)
{
    manager.registerAll({app(QStringLiteral("com.a"), key::k1, kCommandFlag), app(QStringLiteral("com.b"), key::k2, kCommandFlag)});
    manager.registerAll({app(QStringLiteral("com.b"), key::k3, kCommandFlag)});
    EXPECT_THAT(owners(), ElementsAre(QStringLiteral("app.com.b")));
    // Three registrations were made in all, but only ⌘3 is left: ⌘1 and ⌘2 went with the first
    // list.
    EXPECT_EQ(sim.events().hotKeys().size(), 1u);
    EXPECT_EQ(sim.events().taps().size(), 1u); // the ⌘Tab tap was removed and installed again
    switcher.clear();
    // ⌘1 no longer belongs to anyone, so only ⌘3 (key code 20) leaves a trace.
    press({key::k1, kCommandFlag});
    press({key::k3, kCommandFlag});
    EXPECT_THAT(switcher.entries, ElementsAre(QStringLiteral("pressed com.b 20 0x100000"), QStringLiteral("keyUp 20")));
}

// Held keys across every re-registration (a Dock reorder swaps the apps on ⌘1 and ⌘2) and across a
// suspension (a key being recorded): each press gets exactly one release and the switcher is left
// with no key held.
TEST_F(DockLaunchHotkeyManagerTest, KeysHeldAcrossReRegistrationOrSuspensionAreReleasedOncePerPress)
{
    const std::vector<DockApp> order = {app(QStringLiteral("com.a"), key::k1, kCommandFlag),
                                        app(QStringLiteral("com.b"), key::k2, kCommandFlag)};
    // The same two combinations with their apps exchanged, so a release sent by key alone could
    // reach the wrong registration.
    const std::vector<DockApp> swapped = {app(QStringLiteral("com.b"), key::k1, kCommandFlag),
                                          app(QStringLiteral("com.a"), key::k2, kCommandFlag)};
    manager.registerAll(order);
    switcher.clear();

    sim.events().pressModifiers(kCommandFlag);
    sim.events().keyDown(key::k2);
    env.settle();
    // Not settled before the next step on purpose: the press through the tap is expected in the
    // log ahead of the monitor's restart, so it must arrive without waiting for a queue turn.
    sim.events().keyDown(key::kTab);
    // Both keys are down at this point. Tab's release is logged before the monitor starts again,
    // and that of ⌘2 on the queue turn after it.
    manager.registerAll(swapped);
    env.settle();
    // The real releases come after the ones already sent and must add nothing to the log.
    sim.events().keyUp(key::k2);
    sim.events().keyUp(key::kTab);
    env.settle();

    // ⌘1 now starts com.b, so the swap has taken effect.
    sim.events().keyDown(key::k1);
    env.settle();
    // Suspending while ⌘1 is held ends the press at once; the key-up that follows reaches no
    // active registration.
    registry.suspendAll();
    env.settle();
    sim.events().keyUp(key::k1);
    registry.resumeAll();
    sim.events().releaseModifiers(kCommandFlag);
    env.settle();

    EXPECT_THAT(switcher.entries,
                ElementsAre(QStringLiteral("pressed com.b 19 0x100000"), QStringLiteral("allApps 48 0x100000"),
                            QStringLiteral("keyUp 48"), QStringLiteral("monitor [com.b,com.a]"), QStringLiteral("keyUp 19"),
                            QStringLiteral("pressed com.b 18 0x100000"), QStringLiteral("keyUp 18")));
    // A key still counted as down here would leave the switcher believing that a trigger is held.
    for (KeyCode k : {key::k1, key::k2, key::kTab}) EXPECT_FALSE(AppWindowSwitcher::shared().triggerKeys().isKeyPhysicallyDown(k)) << k;
}

TEST_F(DockLaunchHotkeyManagerTest, TheAllAppsKeyGoesToTheTapOnlyForCommandTab)
{
    struct Case {
        const char* name;
        ModifierFlags modifiers;
        // True when the tap takes the key, false when the registry does.
        bool throughTap;
    };
    const Case cases[] = {
        {"command", kCommandFlag, true},
        {"shift-command (shift is not looked at)", kShiftFlag | kCommandFlag, true},
        {"option-command", kOptionFlag | kCommandFlag, false},
        {"control", kControlFlag, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The key is Tab in each case, so the modifiers alone decide the route. With ⌥⌘ the
        // registry is used, because option makes it a different combination from ⌘Tab.
        setAllAppsKey(key::kTab, int64_t(c.modifiers));
        manager.registerAll({});
        EXPECT_EQ(blocker.isInstalled, c.throughTap);
        // Exactly one route is active: a token exists only when the tap is not installed.
        EXPECT_EQ(bool(manager.allAppsToken), !c.throughTap);
    }
}

TEST_F(DockLaunchHotkeyManagerTest, WithoutAccessibilityCommandTabFallsBackToAHotKey)
{
    // The tap needs the accessibility permission, a registered hot key does not. No all-apps key
    // is stored, so the default ⌘Tab is the one that falls back.
    sim.setTrusted(false);
    manager.registerAll({});
    EXPECT_FALSE(blocker.isInstalled);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AllAppsCommandTabBlocker] 无辅助功能权限，不安装 ⌘Tab 拦截 tap")));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[DockLaunchHotkeyManager] ⌘Tab 拦截 tap 不可用，回退 Carbon 注册")));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[DockLaunchHotkeyManager] 全 App 组合键注册成功 key=⌘Tab")));
    switcher.clear();
    press({key::kTab, kCommandFlag});
    // The same two entries as through the tap, so the switcher cannot tell which route was used.
    EXPECT_THAT(switcher.entries, ElementsAre(QStringLiteral("allApps 48 0x100000"), QStringLiteral("keyUp 48")));
}

TEST_F(DockLaunchHotkeyManagerTest, AClearedAllAppsKeyRegistersNothing)
{
    // A key code of -1 means that the user cleared the key. It wins over the command modifier
    // stored beside it and does not lead back to the default ⌘Tab.
    setAllAppsKey(-1, 0x100000);
    manager.registerAll({});
    EXPECT_FALSE(manager.allAppsToken);
    EXPECT_FALSE(blocker.isInstalled);
    EXPECT_THAT(owners(), IsEmpty());
    EXPECT_TRUE(env.hasLog(QStringLiteral("[DockLaunchHotkeyManager] 全 App 组合键已清空，不注册")));
    // ⌘A (key code 0 with command) is a real all-apps key.
    setAllAppsKey(0, 0x100000);
    manager.registerAll({});
    EXPECT_TRUE(manager.allAppsToken);
}

// A hand-edited or corrupted setting must never take a key from every other app: whatever the stored
// pair holds, only ⌘Tab or a combination with command, option or control is registered.
TEST_F(DockLaunchHotkeyManagerTest, AMistypedAllAppsKeyRegistersCommandTabAndNeverABareKey)
{
    struct Case {
        const char* name;
        // Stored as raw values, since the point is what happens when they are not whole numbers.
        platform::Value keyCode, modifiers;
        // The part of the log line that names the rejected value, shown as it was stored.
        QString logged;
    };
    // The rows break one half of the pair at a time, apart from the row with zero in both. Shift
    // alone (131072) does not count as a modifier, and -1 is refused although its bits include
    // command.
    const Case cases[] = {
        {"modifiers as text", platform::Value(key::kTab), platform::Value("x"), "modifiers=\"x\""},
        {"modifiers as a bool", platform::Value(key::kTab), platform::Value(true), "modifiers="},
        {"modifiers NaN", platform::Value(key::kTab), platform::Value(std::numeric_limits<double>::quiet_NaN()), "modifiers="},
        {"no modifier", platform::Value(key::kTab), platform::Value(0), "modifiers=0"},
        {"zero key without modifiers", platform::Value(0), platform::Value(0), "modifiers=0"},
        {"shift only", platform::Value(key::k1), platform::Value(int64_t(kShiftFlag)), "modifiers=131072"},
        {"all bits", platform::Value(key::kTab), platform::Value(-1), "modifiers=-1"},
        {"key code as text", platform::Value("48"), platform::Value(int64_t(kOptionFlag)), "keyCode=\"48\""},
        {"key code as a bool", platform::Value(true), platform::Value(int64_t(kOptionFlag)), "keyCode="},
        {"key code NaN", platform::Value(std::numeric_limits<double>::quiet_NaN()), platform::Value(int64_t(kOptionFlag)), "keyCode="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this a line logged by an earlier row could satisfy the check below.
        env.log.clear();
        // Removes the tap the previous row installed, so that finding it afterwards proves this
        // row put it there.
        manager.unregisterAll();
        defaults::set(QStringLiteral("switcher.allAppsHotkey.keyCode"), c.keyCode);
        defaults::set(QStringLiteral("switcher.allAppsHotkey.modifiers"), c.modifiers);
        manager.registerAll({});
        EXPECT_TRUE(blocker.isInstalled) << "⌘Tab goes through the tap";
        EXPECT_FALSE(manager.allAppsToken);
        EXPECT_THAT(sim.events().hotKeys(), IsEmpty());
        EXPECT_TRUE(env.hasLog(QStringLiteral("[DockLaunchHotkeyManager] 全 App 组合键设置无效 ") + c.logged));
        switcher.clear();
        press({key::kTab, 0});
        EXPECT_THAT(switcher.entries, IsEmpty()) << "plain Tab stays with the front app";
        // Key code 0 is A, so a bad key code read as 0 and joined to the command modifier of the
        // fallback would show up here.
        press({key::kA, kCommandFlag});
        EXPECT_THAT(switcher.entries, IsEmpty());
    }
}

TEST_F(DockLaunchHotkeyManagerTest, AnAppOnTheAllAppsKeyOrOnAnEarlierAppsKeyGetsNone)
{
    setAllAppsKey(key::kTab, kOptionFlag | kCommandFlag);
    // The all-apps key is taken before the apps' keys, so com.a loses ⌥⌘Tab to it. Among the apps
    // the earlier one wins: com.b keeps ⌘1 and com.c is refused.
    manager.registerAll({app(QStringLiteral("com.a"), key::kTab, kOptionFlag | kCommandFlag, QStringLiteral("⌥⌘Tab")),
                         app(QStringLiteral("com.b"), key::k1, kCommandFlag), app(QStringLiteral("com.c"), key::k1, kCommandFlag, QStringLiteral("⌘1"))});
    EXPECT_FALSE(manager.tokens[0]);
    EXPECT_TRUE(manager.tokens[1]);
    EXPECT_FALSE(manager.tokens[2]);
    EXPECT_TRUE(env.hasLog(QStringLiteral("冲突方=switcher.allApps")));
    // The combination is shown as the app's own display text, and the app by its short name.
    EXPECT_TRUE(env.hasLog(QStringLiteral("[DockLaunchHotkeyManager] 热键注册失败 app=a key=⌥⌘Tab")));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[DockLaunchHotkeyManager] 热键注册失败 app=c key=⌘1")));
    // Both still count as watched apps: they have keys.
    EXPECT_EQ(switcher.entries.back(), QStringLiteral("monitor [com.a,com.b,com.c]"));
}

TEST_F(DockLaunchHotkeyManagerTest, ReregisteringTheAllAppsKeyLeavesTheAppsKeys)
{
    manager.registerAll({app(QStringLiteral("com.a"), key::k1, kCommandFlag)});
    ASSERT_TRUE(blocker.isInstalled);
    setAllAppsKey(key::kGrave, kCommandFlag);
    // Reads the setting again and moves only the all-apps key: the tap goes, ⌘` enters the
    // registry, and com.a keeps its entry.
    manager.reregisterAllAppsHotkey();
    EXPECT_FALSE(blocker.isInstalled);
    EXPECT_THAT(owners(), ElementsAre(QStringLiteral("app.com.a"), QStringLiteral("switcher.allApps")));
    switcher.clear();
    press({key::kGrave, kCommandFlag});
    press({key::kTab, kCommandFlag}); // the system's again: nobody of ours sees it
    EXPECT_THAT(switcher.entries, ElementsAre(QStringLiteral("allApps 50 0x100000"), QStringLiteral("keyUp 50")));
}

// The test the monitor uses to tell which windows the switcher offers.
TEST_F(DockLaunchHotkeyManagerTest, SwitchableWindowsAreStandardOrMinimizedWindows)
{
    sim.launchApp({.pid = 501, .bundleId = QStringLiteral("com.a"), .name = QStringLiteral("A")});
    // The four windows cover the rule: 1 is an ordinary one, 2 a minimized dialog, 3 an open
    // dialog and 4 a sheet.
    sim.openWindow({.wid = 1, .pid = 501});
    sim.openWindow({.wid = 2, .pid = 501, .minimized = true, .subrole = QStringLiteral("AXDialog")});
    sim.openWindow({.wid = 3, .pid = 501, .subrole = QStringLiteral("AXDialog")});
    sim.openWindow({.wid = 4, .pid = 501, .role = QStringLiteral("AXSheet")});
    env.settle();
    // Registering hands the test to the monitor, so it has to run before the test is fetched, even
    // with no apps.
    manager.registerAll({});
    const auto isSwitchable = AppWindowMonitor::shared().isSwitchableWindow();
    ASSERT_TRUE(isSwitchable);
    // Keyed by window number, so the order in which accessibility lists the windows does not
    // matter.
    std::map<uint32_t, bool> verdicts;
    const ax::AttributeResult listed = ax::copyAttribute(ax::createApplication(501), ax::kAXWindowsAttribute);
    const platform::ValueArray* windows = listed.value.asArray();
    ASSERT_TRUE(windows);
    for (const platform::Value& w : *windows) {
        const ax::Element e = *w.asElement();
        verdicts[ax::getWindow(e).wid] = isSwitchable(e);
    }
    // Window 2 passes because it is minimized, although the same subrole rules out window 3.
    EXPECT_EQ(verdicts, (std::map<uint32_t, bool>{{1, true}, {2, true}, {3, false}, {4, false}}));
}

} // namespace
} // namespace velmor
