/*
 * Drives the shortcut recorder from the owner's side, with simulated keys, clicks and focus
 * changes. Raising the bound flag and calling update() starts a recording; a key, a click
 * elsewhere or a loss of focus ends it, and the outcome arrives through callbacks that the fixture
 * turns into strings. While recording, the shared hot key registry is suspended and the
 * Command-Tab blocker lets keys through. Both are process-wide, so the tests check again and again
 * that every way out restores them.
 */
#include "launcher/KeyRecorder.h"

#include "launcher/AllAppsCommandTabBlocker.h"
#include "launcher/DockLaunchHotkeyManager.h"
#include "launcher/GlobalHotkeyRegistry.h"
#include "launcher/LauncherTestSupport.h"
#include "launcher/SwitcherEntryLog.h"
#include "platform/defaults/Defaults.h"
#include "platform/sim/EventsBackend.h"
#include "support/SimEnvironment.h"

#include <gmock/gmock.h>

namespace velmor {
namespace {

using namespace events;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using To = sim::EventsBackend::Fate::To;

// Our window 7 at server (100, 100, 800, 600) with the record box at (20, 40, 200, 40) in it (y up
// from its lower-left corner); another app (501) frontmost of the others.
class KeyRecorderTest : public test::SimTest {
protected:
    static constexpr uint32_t kOurWindow = 7;

    void SetUp() override
    {
        sim.addDisplay({.id = 1, .frame = {0, 0, 1440, 900}}).addSpace();
        sim.launchApp({.pid = 501, .bundleId = QStringLiteral("com.a"), .name = QStringLiteral("A")});
        // Does not overlap our window, which spans x from 100 to 900, so a click at x 1100 is
        // certain to land in the other app.
        sim.openWindow({.wid = 9, .pid = 501, .frame = {1000, 100, 300, 300}});
        sim.openWindow({.wid = kOurWindow, .pid = sim.ownPid(), .frame = {100, 100, 800, 600}});
        sim.activateSelf();
        env.settle();
        // Reads the owner's fields and not arguments, so the text comes out right only if the
        // recorder writes its bindings before it calls this handler.
        recorder.onRecorded = [this] { results.push_back(QStringLiteral("recorded %1 0x%2 %3").arg(keyCode).arg(modifiers, 0, 16).arg(keyDisplay)); };
        recorder.onInvalidRecording = [this](KeyRecorderInvalidReason r) { results.push_back(QStringLiteral("invalid ") + caseName(r)); };
        recorder.onConflict = [this](KeyCode k, ModifierFlags m, const QString& text) {
            results.push_back(QStringLiteral("conflict %1 0x%2 %3").arg(k).arg(m, 0, 16).arg(text));
        };
        // Reports an end without a result. The exact lists in the tests show that it does not also
        // fire after a recorded, invalid or conflicting key.
        recorder.onRecordingEnded = [this] { results.push_back(QStringLiteral("ended")); };
    }

    // The owner's values.
    bool isRecording = false;
    KeyCode keyCode = 0;
    ModifierFlags modifiers = 0;
    QString keyDisplay;
    // The bindings point at the fields above. Keep the recorder declared after them, so that they
    // are initialised before it and destroyed after it.
    KeyRecorder recorder{KeyRecorder::Binding<bool>::to(isRecording), KeyRecorder::Binding<KeyCode>::to(keyCode),
                         KeyRecorder::Binding<ModifierFlags>::to(modifiers), KeyRecorder::Binding<QString>::to(keyDisplay)};
    std::vector<QString> results;
    GlobalHotkeyRegistry& registry = GlobalHotkeyRegistry::shared();

    void startRecording(KeyRecorderMode mode)
    {
        // The mode has to be set before update(), which is where the recorder notices the raised
        // flag and starts the view.
        recorder.mode = mode;
        isRecording = true;
        recorder.update();
        KeyCaptureView& view = *recorder.view();
        // Stands in for a real layout. The click test depends on these numbers.
        view.window = kOurWindow;
        view.boundsInWindow = {20, 40, 200, 40};
        env.settle();
    }
    void press(KeyChord chord)
    {
        sim.events().pressKey(chord);
        env.settle();
    }
    // Recording is over everywhere: the owner's flag, the view, and the suspension of the hot keys.
    void expectStopped()
    {
        EXPECT_FALSE(isRecording);
        EXPECT_FALSE(recorder.view()->isRecording());
        EXPECT_EQ(registry.suspendCount(), 0);
        EXPECT_FALSE(AllAppsCommandTabBlocker::shared().isPassingThrough());
    }
};

TEST_F(KeyRecorderTest, StandardModeNeedsAModifierAndKeepsOnlyTheFourModifierBits)
{
    struct Case {
        const char* name;
        KeyChord chord;
        bool reserves;
        const char* result;
    };
    // For reserved keys the key decides, not the chord: W is refused with command and with option
    // alike, while 1 passes. In the row with dropped bits, Caps Lock and function are held with
    // command, yet only 0x100000 is stored.
    const Case cases[] = {
        {"bare key", {key::kA, 0}, false, "invalid missingModifier"},
        {"caps lock is no modifier", {key::kA, kCapsLockFlag}, false, "invalid missingModifier"},
        {"shift counts", {key::kA, kShiftFlag}, false, "recorded 0 0x20000 ⇧A"},
        {"caps lock, function and numeric-pad bits are dropped", {key::kK, kCapsLockFlag | kFunctionFlag | kCommandFlag},
         false, "recorded 40 0x100000 ⌘K"},
        {"the close key with command", {key::kW, kCommandFlag}, true, "invalid reservedKey"},
        {"the close key with option", {key::kW, kOptionFlag}, true, "invalid reservedKey"},
        {"the close key when reserved keys are allowed", {key::kW, kCommandFlag}, false, "recorded 13 0x100000 ⌘W"},
        {"a free key while reserving", {key::k1, kControlFlag | kOptionFlag}, true, "recorded 18 0xc0000 ⌃⌥1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        results.clear();
        recorder.reservesSwitcherKeys = c.reserves;
        startRecording(KeyRecorderMode::standard);
        // One suspension for each recording. Since it is a count, a recording that failed to give
        // its own back would make the next case see 2.
        EXPECT_EQ(registry.suspendCount(), 1);
        press(c.chord);
        EXPECT_THAT(results, ElementsAre(QString::fromUtf8(c.result)));
        expectStopped();
    }
    EXPECT_TRUE(env.hasLog(QStringLiteral("[KeyRecorder] 切换器保留键，不允许组合录制 keyCode=13")));
}

TEST_F(KeyRecorderTest, SingleKeyModeStopsOnEscapeUnlessEscapeIsWanted)
{
    startRecording(KeyRecorderMode::singleKey);
    press({key::kEscape, 0});
    EXPECT_THAT(results, ElementsAre(QStringLiteral("ended"))); // no result, but the owner's flag follows
    expectStopped();

    results.clear();
    // Stays set for the rest of the test; it makes Escape an ordinary result where it would
    // otherwise end the recording.
    recorder.recordsEscape = true;
    startRecording(KeyRecorderMode::singleKey);
    press({key::kEscape, 0});
    EXPECT_THAT(results, ElementsAre(QStringLiteral("recorded 53 0x0 Escape")));

    results.clear();
    recorder.reservesSwitcherKeys = true; // only standard mode refuses reserved keys
    startRecording(KeyRecorderMode::singleKey);
    press({key::kW, 0});
    EXPECT_THAT(results, ElementsAre(QStringLiteral("recorded 13 0x0 W")));
}

TEST_F(KeyRecorderTest, ModifierOnlyModeRecordsTheNewlyPressedModifier)
{
    startRecording(KeyRecorderMode::modifierOnly);
    // Agrees with the detector, which refuses to start in this mode: a modifier by itself is never
    // judged for conflicts.
    EXPECT_EQ(recorder.view()->conflictDetector(), nullptr);
    sim.events().keyDown(key::kK); // ordinary keys go on to the app
    sim.events().keyUp(key::kK);
    EXPECT_EQ(sim.events().fates().back().to, To::app);
    // A chord without a key changes only the modifiers. The recorded key code 0 means "no key"
    // here, although in the other modes the same value is the A key.
    press({std::nullopt, kOptionFlag});
    EXPECT_THAT(results, ElementsAre(QStringLiteral("recorded 0 0x80000 ⌥")));

    // Held before recording starts, command counts as new at the first change: shift still wins.
    results.clear();
    sim.events().pressModifiers(kCommandFlag);
    startRecording(KeyRecorderMode::modifierOnly);
    sim.events().pressModifiers(kShiftFlag);
    EXPECT_THAT(results, ElementsAre(QStringLiteral("recorded 0 0x20000 ⇧")));

    results.clear();
    sim.events().setModifiers(kCommandFlag);
    startRecording(KeyRecorderMode::modifierOnly);
    // After this change no modifier is held, so there is nothing newly pressed to store and the
    // recording stays open.
    sim.events().releaseModifiers(kCommandFlag); // a release records nothing
    EXPECT_THAT(results, IsEmpty());
    EXPECT_TRUE(isRecording);
}

TEST_F(KeyRecorderTest, AKeyOfThisAppIsAConflictUnlessItIsTheOneBeingEdited)
{
    // The registry takes Carbon modifier masks while the recorder works with event flags, so the
    // conflict check has to convert between them before it can find a match.
    registry.registerHotkey(key::k1, kCarbonCmdKey, QStringLiteral("app.com.a"), {}, [](bool) {});
    registry.registerHotkey(key::kA, kCarbonOptionKey, QStringLiteral("app.com.b"), {}, [](bool) {});
    startRecording(KeyRecorderMode::standard);
    press({key::k1, kCommandFlag});
    // Key code 0 with option is ⌥A, a real key.
    startRecording(KeyRecorderMode::standard);
    press({key::kA, kOptionFlag});
    // The same chord as in the first step, now recorded because the owner being edited is left out
    // of the search. The owner of ⌥A would still count as a conflict.
    recorder.ignoreOwner = QStringLiteral("app.com.a");
    startRecording(KeyRecorderMode::standard);
    press({key::k1, kCommandFlag});
    EXPECT_THAT(results, ElementsAre(QStringLiteral("conflict 18 0x100000 ⌘1"), QStringLiteral("conflict 0 0x80000 ⌥A"),
                                     QStringLiteral("recorded 18 0x100000 ⌘1")));
    EXPECT_EQ(keyDisplay, QStringLiteral("⌘1")); // the bound values are written with a conflict too
    EXPECT_TRUE(env.hasLog(QStringLiteral("[KeyRecorder] 快捷键被本应用占用 keyCode=18 mods=1048576 ignoreOwner=nil")));
}

TEST_F(KeyRecorderTest, AKeyAnotherAppTakesIsAConflictAfterTheDetectorsDelay)
{
    // The other app swallows the chord, so the view never receives it and only the detector's tap
    // can tell that it was pressed.
    sim.events().addForeignHotKey(700, key::kSpace, kCommandFlag, sim::EventsBackend::ForeignPolicy::swallow);
    startRecording(KeyRecorderMode::standard);
    ASSERT_NE(recorder.view()->conflictDetector(), nullptr);
    press({key::kSpace, kCommandFlag});
    // Unlike a conflict inside this app, which is known at once from the registry, this one must
    // not be reported before the 0.15 s are over.
    EXPECT_THAT(results, IsEmpty());
    env.advance(0.15);
    EXPECT_THAT(results, ElementsAre(QStringLiteral("conflict 49 0x100000 ⌘Space")));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[KeyRecorder] 快捷键被全局占用 keyCode=49 mods=1048576")));
    expectStopped();
    EXPECT_TRUE(sim.events().taps().empty()); // the detector's tap went with the recording
}

TEST_F(KeyRecorderTest, HotKeysOfThisSystemAreOffWhileRecordingAndCommandTabReachesTheRecorder)
{
    test::SwitcherEntryLog switcher;
    DockLaunchHotkeyManager::shared().registerAll({test::withKey(test::manualApp(QStringLiteral("com.a")), key::k1, kCommandFlag)});
    ASSERT_TRUE(AllAppsCommandTabBlocker::shared().isInstalled);
    // Drops whatever was logged during registration, so that the later empty list speaks only
    // about the recording.
    switcher.clear();
    startRecording(KeyRecorderMode::standard);
    press({key::kTab, kCommandFlag});
    // Each result ends its recording, so the second chord needs a new one.
    startRecording(KeyRecorderMode::standard);
    press({key::k1, kCommandFlag}); // not the launcher's key now: recorded, and a conflict with its owner
    EXPECT_THAT(switcher.entries, IsEmpty());
    EXPECT_THAT(results, ElementsAre(QStringLiteral("recorded 48 0x100000 ⌘Tab"), QStringLiteral("conflict 18 0x100000 ⌘1")));

    // No recording is running now. The same two chords must reach the launcher and the switcher
    // again, which proves that the suspension was lifted and not just that recording ended.
    press({key::k1, kCommandFlag});
    press({key::kTab, kCommandFlag});
    EXPECT_THAT(switcher.entries, ElementsAre(QStringLiteral("pressed com.a 18 0x100000"), QStringLiteral("keyUp 18"),
                                              QStringLiteral("allApps 48 0x100000"), QStringLiteral("keyUp 48")));
}

TEST_F(KeyRecorderTest, AClickInsideTheBoxKeepsRecordingAndOneElsewhereStopsIt)
{
    startRecording(KeyRecorderMode::standard);
    // Events count y downwards and the view upwards. The window's lower edge is at 100 + 600 =
    // 700, so the click is at x 150 - 100 = 50 and y 700 - 640 = 60, within the box's 20 to 220
    // and 40 to 80.
    sim.events().click({150, 640}); // (50, 60) in our window: inside the box
    env.settle();
    EXPECT_TRUE(isRecording);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[KeyRecorder] 点击在录制框内，不退出 loc=(50.0, 60.0) frame=(20.0, 40.0, 200.0, 40.0)")));

    // Becomes (400, 400) in the window, outside the box.
    sim.events().click({500, 300}); // elsewhere in our window
    EXPECT_TRUE(recorder.view()->isRecording()); // stops after the click has been handled
    env.settle();
    EXPECT_TRUE(env.hasLog(QStringLiteral("[KeyRecorder] 点击录制框外，退出录制 type=1")));
    EXPECT_THAT(results, ElementsAre(QStringLiteral("ended")));
    expectStopped();

    startRecording(KeyRecorderMode::standard);
    // Uses the right button on purpose: any of the two buttons tried here ends the recording, and
    // a click in another app takes a separate path with its own log line.
    sim.events().click({1100, 200}, sim::EventsBackend::MouseButton::right); // in the other app
    env.settle();
    EXPECT_TRUE(env.hasLog(QStringLiteral("[KeyRecorder] 应用外点击，退出录制")));
    expectStopped();
    EXPECT_TRUE(sim.events().monitors().size() == 2u); // only the key and modifier monitors stay
}

TEST_F(KeyRecorderTest, LosingTheKeyboardFocusStopsRecording)
{
    startRecording(KeyRecorderMode::standard);
    EXPECT_TRUE(recorder.view()->isFirstResponder());
    // No settling follows, so the stop must happen within the call itself. It is not put off as it
    // is after a click.
    EXPECT_TRUE(recorder.view()->resignFirstResponder());
    EXPECT_TRUE(env.hasLog(QStringLiteral("[KeyRecorder] resignFirstResponder 触发，退出录制")));
    EXPECT_THAT(results, ElementsAre(QStringLiteral("ended")));
    expectStopped();
    // The owner's flag stayed in step, so an unrelated update does not start recording again.
    recorder.update();
    EXPECT_FALSE(recorder.view()->isRecording());
}

TEST_F(KeyRecorderTest, AnOwnerMayDropTheRecorderFromInsideItsResultHandler)
{
    // Starts out true, so the first update() begins recording at once.
    bool on = true;
    KeyCode k = 0;
    ModifierFlags m = 0;
    QString text;
    auto owned = std::make_unique<KeyRecorder>(KeyRecorder::Binding<bool>::to(on), KeyRecorder::Binding<KeyCode>::to(k),
                                               KeyRecorder::Binding<ModifierFlags>::to(m),
                                               KeyRecorder::Binding<QString>::to(text));
    // Destroys the recorder while its own callback is still running. The recorder must therefore
    // write the bindings and lift the suspension without relying on its members after this call.
    owned->onRecorded = [&owned] { owned.reset(); };
    owned->update();
    press({key::kK, kCommandFlag});
    EXPECT_EQ(owned, nullptr);
    EXPECT_EQ(text, QStringLiteral("⌘K"));
    EXPECT_EQ(registry.suspendCount(), 0);
    // The fixture's own recorder was never started in this test, so no monitor at all may remain.
    EXPECT_TRUE(sim.events().monitors().empty());
}

TEST(KeyCaptureViewLifetimeTest, AViewDestroyedWhileRecordingGivesItsSuspensionBack)
{
    test::SimEnvironment env;
    env.sim.addDisplay().addSpace();
    env.settle();
    GlobalHotkeyRegistry& registry = GlobalHotkeyRegistry::shared();
    // Takes the count to 1 before the view exists. The view raises it to 2, and its destructor
    // must bring it back to 1: it returns only its own share and does not reset the count to zero.
    registry.suspendAll(); // the tutorial's
    {
        KeyCaptureView view;
        // Recording is switched on directly and never off, which leaves all the cleaning up to the
        // destructor at the end of this block.
        view.setRecording(true);
        EXPECT_EQ(registry.suspendCount(), 2);
    }
    EXPECT_EQ(registry.suspendCount(), 1);
    EXPECT_FALSE(AllAppsCommandTabBlocker::shared().isPassingThrough());
    EXPECT_TRUE(env.sim.events().monitors().empty());
    EXPECT_TRUE(env.sim.events().taps().empty());
}

} // namespace
} // namespace velmor
