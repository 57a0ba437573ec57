/*
 * Runs the conflict detector against simulated keyboard events and a clock that moves only when
 * told to. A test starts a detector, presses a chord, advances the time and reads the reports
 * gathered in the fixture's list. A press waits 0.15 s for its verdict. Until then a newer press
 * replaces it, and a delivery notice or a stop cancels it. The start failures are told apart by
 * their log lines and must leave no event tap behind.
 */
#include "launcher/HotkeyConflictDetector.h"

#include "platform/sim/EventsBackend.h"
#include "support/SimEnvironment.h"

#include <gmock/gmock.h>

namespace velmor {
namespace {

using namespace events;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class HotkeyConflictDetectorTest : public test::SimTest {
protected:
    void SetUp() override
    {
        sim.addDisplay().addSpace();
        sim.activateSelf();
        env.settle();
    }
    // Grows over the whole test and is not reset between steps, so an expectation later in a test
    // also covers the reports of the earlier steps.
    std::vector<QString> conflicts;

    std::unique_ptr<HotkeyConflictDetector> detector(KeyRecorderMode mode)
    {
        auto d = std::make_unique<HotkeyConflictDetector>(mode);
        // The callback captures the fixture, so a detector must not outlive the test body. Each
        // report becomes one string of decimal key code, hexadecimal flags and display text, for
        // example "40 0xc0000 ⌃⌥K".
        d->onConflict = [this](KeyCode k, ModifierFlags m, const QString& text) {
            conflicts.push_back(QStringLiteral("%1 0x%2 %3").arg(k).arg(m, 0, 16).arg(text));
        };
        return d;
    }
};

// A press another app takes never reaches us: 0.15 s after it, the detector calls it taken.
TEST_F(HotkeyConflictDetectorTest, APressNobodyReportsIsJudgedTakenAfterTheDelay)
{
    sim.events().addForeignHotKey(700, key::kK, kControlFlag | kOptionFlag, sim::EventsBackend::ForeignPolicy::swallow);
    auto d = detector(KeyRecorderMode::standard);
    ASSERT_TRUE(d->start());
    EXPECT_TRUE(env.hasLog(QStringLiteral("[KeyRecorder] 冲突检测 tap 已启动 mode=standard")));
    // Caps Lock is held as well but must not reach the report: control 0x40000 plus option 0x80000
    // gives 0xc0000, which the log line below prints in decimal as 786432.
    sim.events().pressKey({key::kK, kControlFlag | kOptionFlag | kCapsLockFlag});
    // Stops one millisecond short of the delay. The next step completes 0.150 s, so the limit is
    // pinned from both sides.
    env.advance(0.149);
    EXPECT_THAT(conflicts, IsEmpty());
    env.advance(0.001);
    EXPECT_THAT(conflicts, ElementsAre(QStringLiteral("40 0xc0000 ⌃⌥K")));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[KeyRecorder] 检测到快捷键被占用 keyCode=40 mods=786432")));
}

TEST_F(HotkeyConflictDetectorTest, OnlyTheLatestPressCanBeJudgedAndADeliveredOneNotAtAll)
{
    auto d = detector(KeyRecorderMode::standard);
    ASSERT_TRUE(d->start());
    sim.events().pressKey({key::kA, kCommandFlag}); // key code 0 with command is a real key
    env.advance(0.1);
    sim.events().pressKey({key::kB, kCommandFlag});
    // A was pressed at 0 s and B at 0.1 s, so at 0.3 s both deadlines (0.15 and 0.25) have passed.
    // Only B is reported because its press replaced A's pending judgement.
    env.advance(0.2);
    EXPECT_THAT(conflicts, ElementsAre(QStringLiteral("11 0x100000 ⌘B")));

    sim.events().pressKey({key::kC, kCommandFlag});
    // The test plays the part of the receiving view here. The notice must come before the 0.15 s
    // are over, because it can only cancel a judgement that is still pending.
    d->keyDelivered(key::kC, kCommandFlag);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[KeyRecorder] 按键已投递本 App，取消冲突判定 keyCode=8 mods=1048576")));
    env.advance(0.2);
    EXPECT_EQ(conflicts.size(), 1u);
    // Removes the cancellation line of the first notice, so that an empty log proves the second
    // one wrote nothing.
    env.log.clear();
    d->keyDelivered(key::kC, kCommandFlag); // nothing pending: no line
    EXPECT_THAT(env.logLines(), IsEmpty());
}

TEST_F(HotkeyConflictDetectorTest, PressesTheRecorderRefusesOrStopsOnAreNeverJudged)
{
    struct Case {
        const char* name;
        KeyRecorderMode mode;
        KeyChord chord;
    };
    const Case cases[] = {
        {"standard without modifiers", KeyRecorderMode::standard, {key::kK, 0}},
        {"standard with caps lock only", KeyRecorderMode::standard, {key::kK, kCapsLockFlag}},
        {"single-key Esc", KeyRecorderMode::singleKey, {key::kEscape, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = detector(c.mode);
        ASSERT_TRUE(d->start());
        sim.events().pressKey(c.chord);
        // Checked before any time passes: a refused press must not even begin to wait, which a
        // missing report after the delay alone would not show.
        EXPECT_FALSE(d->hasPendingJudgement());
        env.advance(0.2);
        EXPECT_THAT(conflicts, IsEmpty());
    }
    // Single-key mode judges a bare key.
    auto d = detector(KeyRecorderMode::singleKey);
    ASSERT_TRUE(d->start());
    // The same kind of bare press that standard mode refuses above. Key code 96 is reported with
    // flags 0x0.
    sim.events().pressKey({key::kF5, 0});
    env.advance(0.2);
    EXPECT_THAT(conflicts, ElementsAre(QStringLiteral("96 0x0 F5")));
}

TEST_F(HotkeyConflictDetectorTest, DoesNotStartInModifierOnlyModeOrWithoutATap)
{
    // This mode is turned down silently, whereas each failure below writes a line saying that
    // recording goes on without conflict detection.
    EXPECT_FALSE(detector(KeyRecorderMode::modifierOnly)->start());
    EXPECT_THAT(env.logLines(), IsEmpty());

    sim.setTrusted(false);
    EXPECT_FALSE(detector(KeyRecorderMode::standard)->start());
    EXPECT_EQ(env.log.matching(QStringLiteral("[KeyRecorder] 冲突检测不可用：未授予辅助功能权限，本次回退普通录制")).size(), 1);

    sim.setTrusted(true);
    // The fault's id is kept so that it can be removed. If it stayed, the next case would already
    // fail at creating the tap and never get as far as the run loop source.
    const int fault = sim.faults().add({.service = QStringLiteral("events"), .call = QStringLiteral("tapCreate"),
                                        .answer = sim::FaultAnswer::none()});
    EXPECT_FALSE(detector(KeyRecorderMode::standard)->start());
    EXPECT_TRUE(env.hasLog(QStringLiteral("[KeyRecorder] 冲突检测 tap 创建失败，本次回退普通录制")));
    sim.faults().remove(fault);

    // Here the tap itself is created and only the following step fails. The empty tap list at the
    // end therefore shows that a half-finished start takes its tap down again.
    sim.faults().add({.service = QStringLiteral("events"), .call = QStringLiteral("tapCreateRunLoopSource"),
                      .answer = sim::FaultAnswer::of(platform::Value(false))});
    EXPECT_FALSE(detector(KeyRecorderMode::standard)->start());
    EXPECT_TRUE(env.hasLog(QStringLiteral("[KeyRecorder] 冲突检测 runloop source 创建失败，本次回退普通录制")));
    EXPECT_TRUE(sim.events().taps().empty());
}

TEST_F(HotkeyConflictDetectorTest, StoppingDropsThePendingJudgementAndTheTap)
{
    auto d = detector(KeyRecorderMode::standard);
    ASSERT_TRUE(d->start());
    // Imitates the system switching off a tap that answered too slowly. Without re-enabling, the
    // detector would see no further presses.
    sim.events().disableTaps(kEventTapDisabledByTimeout);
    env.settle();
    EXPECT_TRUE(sim.events().taps().at(0).enabled); // enabled again by the notice
    sim.events().pressKey({key::kK, kCommandFlag});
    d->stop();
    EXPECT_TRUE(env.hasLog(QStringLiteral("[KeyRecorder] 冲突检测 tap 已停止")));
    EXPECT_TRUE(sim.events().taps().empty());
    // Well past the 0.15 s deadline, with the detector still alive, so a timer left running by the
    // stop would show up as a report.
    env.advance(0.2);
    EXPECT_THAT(conflicts, IsEmpty());
}

} // namespace
} // namespace velmor
