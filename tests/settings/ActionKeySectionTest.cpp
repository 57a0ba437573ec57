/*
 * Drives the settings card for action keys through its widgets and checks both what it shows and
 * what it leaves in the defaults. Recording or clearing a key on a switcher row is checked against
 * the stored key code and modifiers. The two modifier pickers reach further: a pick in the
 * all-apps row also changes the shared hot key registry and the ⌘Tab blocker, and one in the
 * auto-listen row realigns the Dock apps while auto-listen runs. State that is to be found by a
 * new card or manager has to be written before that object is first used.
 */
#include "settings/ActionKeySection.h"

#include "launcher/AllAppsCommandTabBlocker.h"
#include "launcher/DockAppStore.h"
#include "launcher/DockAutoListenManager.h"
#include "launcher/DockLaunchHotkeyManager.h"
#include "launcher/GlobalHotkeyRegistry.h"
#include "platform/defaults/Defaults.h"
#include "platform/screens/Panel.h"
#include "platform/sim/EventsBackend.h"
#include "scenario/WidgetClick.h"
#include "services/EntryTrace.h"
#include "settings/AllAppsHotkeyRow.h"
#include "settings/AutoListenModifierRow.h"
#include "settings/SettingsCardRows.h"
#include "settings/SettingsSegmentedPicker.h"
#include "settings/SwitcherActionKeyRow.h"
#include "settings/KeyCardTest.h"
#include "settings/SwitcherActionKeyRows.h"
#include "support/CapabilityOverlay.h"
#include "support/DockTestWorld.h"
#include "support/SimEnvironment.h"
#include "ui-kit/HotkeyRecordField.h"

#include <QAbstractButton>
#include <QLabel>

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

using namespace events;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ActionKeySectionTest : public KeyCardTest<ActionKeySection> {
protected:
    SwitcherActionKeyRow& row(SwitcherActionKey key) { return *card().actionRows()->row(key); }
    QStringList shownTexts() { return displayTexts(card().actionRows()->all()); }
    void record(SwitcherActionKey key, KeyChord chord) { KeyCardTest::record(row(key), chord); }
    void clear(SwitcherActionKey key) { KeyCardTest::clear(row(key)); }
    // The modifiers are optional so that a missing entry can be told from a stored 0: a plain key
    // stores 0, while a cleared action has no modifiers entry at all.
    static std::pair<int64_t, std::optional<int64_t>> stored(SwitcherActionKey key)
    {
        std::optional<int64_t> mods;
        if (defaults::exists(modifiersDefaultsKey(key))) mods = defaults::integer(modifiersDefaultsKey(key));
        return {defaults::integer(keyCodeDefaultsKey(key)), mods};
    }
    // Goes through a real click on the segment, then settles, so that callers can check the
    // outcome straight away.
    void pick(SettingsSegmentedPicker& picker, const QString& value)
    {
        scenario::clickWidget(*picker.segment(value));
        env.settle();
    }
};

TEST_F(ActionKeySectionTest, AFreshCardShowsTheDefaultKeysAndCommandInBothPickersAndWritesNothing)
{
    EXPECT_THAT(presentRowIds(card()),
                ElementsAre("allAppsHotkey", "app.dockAutoListen.modifier", "switcherAction.reverse", "switcherAction.batchAction",
                            "switcherAction.close", "switcherAction.minimize", "switcherAction.maximize", "switcherAction.split",
                            "switcherAction.hide", "switcherAction.cancel"));
    // The texts follow the order of the switcher rows above, from reverse with ⇧ to cancel with
    // Escape.
    EXPECT_THAT(shownTexts(), ElementsAre("⇧", "A", "W", "`", "F", "Q", "H", "Escape"));
    EXPECT_EQ(card().allAppsRow()->picker()->selection(), QStringLiteral("command"));
    EXPECT_EQ(card().autoListenRow()->picker()->selection(), QStringLiteral("command"));
    // Reverse records a modifier by itself, which is why its chords in these tests carry no key;
    // close records a key.
    EXPECT_EQ(row(SwitcherActionKey::reverse).field()->inputs().mode, KeyRecorder::Mode::modifierOnly);
    EXPECT_EQ(row(SwitcherActionKey::close).field()->inputs().mode, KeyRecorder::Mode::singleKey);
    EXPECT_EQ(card().footerLabel()->text(), ActionKeySection::kFooter);
    // Building the card and reading its rows must not store the defaults it displays.
    EXPECT_THAT(writes, IsEmpty());
}

// Auto-listen follows the system Dock: a desktop without one has no auto-listen modifier to offer.
TEST_F(ActionKeySectionTest, WithoutASystemDockTheCardHasNoAutoListenRow)
{
    // In place before card() is first called and kept until the test ends, so the card is built
    // and read without a system Dock.
    const CapabilityOverlay noDock({{system::Capability::systemDock, false}});
    EXPECT_EQ(card().autoListenRow(), nullptr);
    EXPECT_THAT(presentRowIds(card()),
                ElementsAre("allAppsHotkey", "switcherAction.reverse", "switcherAction.batchAction", "switcherAction.close",
                            "switcherAction.minimize", "switcherAction.maximize", "switcherAction.split", "switcherAction.hide",
                            "switcherAction.cancel"));
}

TEST_F(ActionKeySectionTest, ARecordedKeyIsStoredAndEveryRowItMovedShowsItsNewTextAtOnce)
{
    struct Case {
        const char* what;
        SwitcherActionKey key;
        KeyChord chord;
        int64_t keyCode;
        int64_t modifiers;
        QStringList texts;
    };
    // The stored pair is the key code and the modifier flags. A modifier recorded alone has no key
    // and is stored as -1 with its flag, 0x80000 for option; a plain key has modifiers 0. The
    // texts list the whole card, so a change to some other row shows up too.
    const Case cases[] = {
        {"Escape is recorded for cancel", SwitcherActionKey::cancel, {key::kEscape, 0}, 53, 0,
         {"⇧", "A", "W", "`", "F", "Q", "H", "Escape"}},
        {"command W for close", SwitcherActionKey::close, {key::kW, kCommandFlag}, 13, 0x100000,
         {"⇧", "A", "⌘W", "`", "F", "Q", "H", "Escape"}},
        {"option alone for reverse", SwitcherActionKey::reverse, {std::nullopt, kOptionFlag}, -1, 0x80000,
         {"⌥", "A", "W", "`", "F", "Q", "H", "Escape"}},
        {"W for minimize takes close's default W", SwitcherActionKey::minimize, {key::kW, 0}, 13, 0,
         {"⇧", "A", "", "W", "F", "Q", "H", "Escape"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both entries of each action are removed so that no case sees the keys of the one before;
        // W for minimize, for example, needs close to be back on its default W. The card is
        // dropped after that, so the next one starts from the clean defaults.
        for (SwitcherActionKey key : allSwitcherActionKeys()) {
            defaults::remove(keyCodeDefaultsKey(key));
            defaults::remove(modifiersDefaultsKey(key));
        }
        made.reset();
        record(c.key, c.chord);
        EXPECT_FALSE(row(c.key).field()->isRecording());
        // The chord is stored as soon as it is recorded, with no separate step to confirm it.
        EXPECT_EQ(stored(c.key), std::make_pair(c.keyCode, std::optional<int64_t>(c.modifiers)));
        EXPECT_EQ(shownTexts(), c.texts);
    }
    // The last case: the close row whose W went to minimize has no key left and says so.
    EXPECT_EQ(stored(SwitcherActionKey::close).first, -1);
    // With no key to show, the box reads "record".
    EXPECT_EQ(row(SwitcherActionKey::close).field()->boxText(), QStringLiteral("录制"));
}

TEST_F(ActionKeySectionTest, ClearingLeavesAnActionWithoutKeyButReverseFallsBackToShift)
{
    // Control is recorded first so that falling back to ⇧ is a visible change and not just the
    // default still standing.
    record(SwitcherActionKey::reverse, {std::nullopt, kControlFlag});
    ASSERT_EQ(row(SwitcherActionKey::reverse).displayText(), QStringLiteral("⌃"));
    clear(SwitcherActionKey::reverse);
    EXPECT_EQ(row(SwitcherActionKey::reverse).displayText(), QStringLiteral("⇧"));
    // Clearing reverse removes its modifiers entry, so the default applies again.
    EXPECT_FALSE(defaults::exists(modifiersDefaultsKey(SwitcherActionKey::reverse)));

    clear(SwitcherActionKey::hide);
    // Other than reverse, hide stores -1, which keeps its default H from coming back, and has no
    // modifiers entry.
    EXPECT_EQ(stored(SwitcherActionKey::hide), std::make_pair(int64_t(-1), std::optional<int64_t>()));
    EXPECT_EQ(row(SwitcherActionKey::hide).field()->boxText(), QStringLiteral("录制"));
    EXPECT_FALSE(row(SwitcherActionKey::hide).field()->isRecording());
}

TEST_F(ActionKeySectionTest, AKeyOneOfOurHotKeysHoldsIsRefusedAndRecordingGoesOn)
{
    // The registry takes Carbon modifiers while a recorded chord carries event flags, so the flag
    // is converted here for the two to describe the same ⌥1.
    ASSERT_TRUE(GlobalHotkeyRegistry::shared().registerHotkey(key::k1, DockLaunchHotkeyManager::carbonModifiers(kOptionFlag),
                                                              QStringLiteral("app.com.example.mail"), {}, [](bool) {}));
    record(SwitcherActionKey::close, {key::k1, kOptionFlag});
    HotkeyRecordField& field = *row(SwitcherActionKey::close).field();
    // A refused chord leaves the field recording with a message that the shortcut is taken, and
    // nothing is stored for the action.
    EXPECT_TRUE(field.isRecording());
    EXPECT_EQ(field.boxText(), QStringLiteral("快捷键被占用，请重按"));
    EXPECT_FALSE(defaults::exists(keyCodeDefaultsKey(SwitcherActionKey::close)));
    // The next key is taken.
    record(SwitcherActionKey::close, {key::k2, kOptionFlag});
    EXPECT_EQ(row(SwitcherActionKey::close).displayText(), QStringLiteral("⌥2"));
}

// --- The all-apps modifier ---

TEST_F(ActionKeySectionTest, TheAllAppsRowShowsOptionOverControlOverCommandFromTheStoredModifiers)
{
    struct Case {
        std::optional<int64_t> modifiers;
        const char* shown;
    };
    // Option wins over control, and control over command. 0x80000 | 0x40000 holds option and
    // control and shows option; 0x20000 holds none of the three and shows command, as does a
    // missing entry.
    const Case cases[] = {{std::nullopt, "command"},
                          {0x80000 | 0x40000, "option"},
                          {0x40000 | 0x100000, "control"},
                          {0x20000, "command"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        if (c.modifiers) defaults::set(AllAppsHotkeyRow::kModifiersKey, platform::Value(*c.modifiers));
        else defaults::remove(AllAppsHotkeyRow::kModifiersKey);
        // A new row is made for each case, so what it shows comes from the value just stored and
        // not from an earlier selection.
        AllAppsHotkeyRow row;
        EXPECT_EQ(row.picker()->selection(), QString::fromUtf8(c.shown));
    }
}

TEST_F(ActionKeySectionTest, PickingAModifierStoresTabWithItAndPutsTheHotKeyBackOnTheSystemAtOnce)
{
    DockLaunchHotkeyManager& manager = DockLaunchHotkeyManager::shared();
    AllAppsCommandTabBlocker& blocker = AllAppsCommandTabBlocker::shared();
    // Start from the default: with nothing stored the key is ⌘Tab, which is held by the blocker
    // and not by a registered hot key.
    manager.registerAll({});
    ASSERT_TRUE(blocker.isInstalled);
    QStringList entries;
    // The names are collected in the order the calls are made, so the checks below cover the order
    // of the steps as well.
    const int sink = addEntryTraceSink([&](const QString& name, const platform::ValueDict&) { entries << name; });

    pick(*card().allAppsRow()->picker(), QStringLiteral("option"));
    // 48 is the key code of Tab; the pick writes it together with the modifier, although only the
    // modifier was chosen.
    EXPECT_EQ(defaults::integer(AllAppsHotkeyRow::kKeyCodeKey), 48);
    EXPECT_EQ(defaults::integer(AllAppsHotkeyRow::kModifiersKey), 0x80000);
    EXPECT_FALSE(blocker.isInstalled);
    // Option+Tab is held through the registry, so the manager now has a token, whose id finds the
    // entry. The assertion guards the dereference on the next line.
    ASSERT_TRUE(manager.allAppsToken);
    const GlobalHotkeyRegistry::Entry& entry = GlobalHotkeyRegistry::shared().entries().at(manager.allAppsToken->id);
    EXPECT_EQ(entry.owner, QStringLiteral("switcher.allApps"));
    EXPECT_EQ(entry.keyCode, 48u);
    EXPECT_EQ(entry.modifiers, DockLaunchHotkeyManager::carbonModifiers(kOptionFlag));
    EXPECT_THAT(entries, ElementsAre("AllAppsCommandTabBlocker.uninstall", "registerAllAppsHotkey"));

    // The same segment again changes nothing.
    entries.clear();
    pick(*card().allAppsRow()->picker(), QStringLiteral("option"));
    EXPECT_THAT(entries, IsEmpty());

    pick(*card().allAppsRow()->picker(), QStringLiteral("command"));
    // Going back to command drops the registered key first, then registers anew. The blocker's
    // uninstall is traced although it was not installed at this point, so that entry does not
    // prove there was something to remove.
    EXPECT_THAT(entries, ElementsAre("GlobalHotkeyRegistry.unregister", "AllAppsCommandTabBlocker.uninstall", "registerAllAppsHotkey"));
    EXPECT_TRUE(blocker.isInstalled);
    EXPECT_FALSE(manager.allAppsToken);
    EXPECT_THAT(GlobalHotkeyRegistry::shared().entries(), IsEmpty());
    removeEntryTraceSink(sink);
}

TEST_F(ActionKeySectionTest, CommandWithoutAccessibilityFallsBackToARegisteredHotKey)
{
    sim.setTrusted(false);
    // The card starts on command, and picking the selected segment again does nothing, so control
    // has to come first for the pick of command to count.
    pick(*card().allAppsRow()->picker(), QStringLiteral("control"));
    pick(*card().allAppsRow()->picker(), QStringLiteral("command"));
    EXPECT_FALSE(AllAppsCommandTabBlocker::shared().isInstalled);
    // The log says that the tap that intercepts ⌘Tab is not available and that Carbon registration
    // is used in its place.
    EXPECT_TRUE(env.hasLog(QStringLiteral("[DockLaunchHotkeyManager] ⌘Tab 拦截 tap 不可用，回退 Carbon 注册")));
    ASSERT_TRUE(DockLaunchHotkeyManager::shared().allAppsToken);
    // The fallback keeps the chosen modifier: command goes into the registry, where it would not
    // be if the blocker had been installed.
    EXPECT_EQ(GlobalHotkeyRegistry::shared().entries().at(DockLaunchHotkeyManager::shared().allAppsToken->id).modifiers,
              DockLaunchHotkeyManager::carbonModifiers(kCommandFlag));
}

TEST_F(ActionKeySectionTest, ASwitchedOffAllAppsKeyShowsItsModifierUntilAPickSwitchesItOnWithTab)
{
    // A key code of -1 switches the hot key off while its modifier stays stored. The picker can
    // then still show control, though registerAll sets up neither a registry entry nor the
    // blocker.
    defaults::set(AllAppsHotkeyRow::kKeyCodeKey, platform::Value(int64_t(-1)));
    defaults::set(AllAppsHotkeyRow::kModifiersKey, platform::Value(int64_t(0x40000)));
    DockLaunchHotkeyManager::shared().registerAll({});
    EXPECT_EQ(card().allAppsRow()->picker()->selection(), QStringLiteral("control"));
    EXPECT_THAT(GlobalHotkeyRegistry::shared().entries(), IsEmpty());
    EXPECT_FALSE(AllAppsCommandTabBlocker::shared().isInstalled);

    pick(*card().allAppsRow()->picker(), QStringLiteral("option"));
    // The pick replaces the -1 with Tab, and that is what switches the key on again.
    EXPECT_EQ(defaults::integer(AllAppsHotkeyRow::kKeyCodeKey), 48);
    EXPECT_TRUE(DockLaunchHotkeyManager::shared().allAppsToken);
}

// --- The auto-listen modifier ---

TEST_F(ActionKeySectionTest, TheAutoListenModifierIsOnlyStoredWhileAutoListenIsOff)
{
    pick(*card().autoListenRow()->picker(), QStringLiteral("control"));
    EXPECT_EQ(defaults::string(AutoListenModifierRow::kKey), QStringLiteral("control"));
    // The log line about a changed modifier belongs to the running manager, so its absence shows
    // that nothing was realigned.
    EXPECT_FALSE(env.hasLog(QStringLiteral("首键修饰键已切换")));
    EXPECT_THAT(GlobalHotkeyRegistry::shared().entries(), IsEmpty());
}

TEST_F(ActionKeySectionTest, WhileAutoListenRunsANewModifierRealignsTheDockAppsOnce)
{
    ASSERT_TRUE(writeDockApps(sim, {"Safari", "Mail"}));
    DockAppStore::shared().setAutoListenEnabled(true);
    bool synced = false;
    DockAutoListenManager::shared().start([&] { synced = true; });
    env.settle();
    // The first sync has to be finished before the pick; otherwise the new keys could come from
    // that sync and not from the change of modifier.
    ASSERT_TRUE(synced);

    pick(*card().autoListenRow()->picker(), QStringLiteral("control"));
    // Exactly one such line, so a single pick does not realign the apps twice.
    EXPECT_EQ(env.log.matching(QStringLiteral("[DockAutoListenManager] 首键修饰键已切换，重新对齐")).size(), 1);
    QStringList keys;
    for (const DockApp& app : DockAppStore::shared().apps) keys << app.keyDisplay;
    // The apps keep counting up from 1 in list order, and each one takes the new modifier.
    EXPECT_THAT(keys, ElementsAre("⌃1", "⌃2", "⌃3"));
    EXPECT_EQ(card().autoListenRow()->picker()->selection(), QStringLiteral("control"));
}

TEST_F(ActionKeySectionTest, TheModifierRowsFollowTheirKeysWrittenByAnyone)
{
    // The card must exist before the writes below, so that the test covers rows following a change
    // and not rows reading their first value.
    card();
    defaults::set(AutoListenModifierRow::kKey, platform::Value(QStringLiteral("option")));
    defaults::set(AllAppsHotkeyRow::kModifiersKey, platform::Value(int64_t(0x40000)));
    // Nothing settles between the writes and these checks, so the rows have to follow at once.
    EXPECT_EQ(card().autoListenRow()->picker()->selection(), QStringLiteral("option"));
    EXPECT_EQ(card().allAppsRow()->picker()->selection(), QStringLiteral("control"));
    // The buttons are checked as well as the selection, because they are what the user sees; the
    // old segment has to let go.
    EXPECT_TRUE(card().allAppsRow()->picker()->segment(QStringLiteral("control"))->isChecked());
    EXPECT_FALSE(card().allAppsRow()->picker()->segment(QStringLiteral("command"))->isChecked());
}

} // namespace
} // namespace velmor::test
