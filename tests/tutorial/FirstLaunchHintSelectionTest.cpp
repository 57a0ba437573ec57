/*
 * Checks the two small parts under the first-launch tutorial: the selection, which holds the
 * current step, the completed flag and the key highlights, and the observer, which turns modifier
 * key events into a flags value. The selection tests set a state by its setters, make one move and
 * compare what a view would read. The observer tests press simulated modifier keys and then call
 * env.settle(), because the observer publishes its value on a later main turn. Monitors themselves
 * run while the key is being pressed, so tests of monitors alone need no settling.
 */
#include "tutorial/FirstLaunchHintSelection.h"

#include "platform/events/ModifierFlags.h"
#include "platform/sim/EventsBackend.h"
#include "support/SimEnvironment.h"
#include "tutorial/TutorialTestApps.h"
#include "tutorial/ModifierFlagsObserver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <new>

namespace velmor {
namespace {

using testing::ElementsAre;

// What a view of the selection can see.
struct Shown {
    FirstLaunchStep step = FirstLaunchStep::allAppsHotkey;
    bool completed = false;
    bool mainKey = false;
    bool escKey = false;
    // Compares all four fields, so a move that reaches the right step but leaves a highlight wrong
    // still fails.
    bool operator==(const Shown&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Shown.
// A failed comparison then prints text such as "close completed main" instead of raw bytes.
void PrintTo(const Shown& s, std::ostream* os)
{
    *os << caseName(s.step).toStdString() << (s.completed ? " completed" : "") << (s.mainKey ? " main" : "")
        << (s.escKey ? " esc" : "");
}

// The braces fill Shown in declaration order. Three of the fields are bool, so swapping two of
// them here or in the struct would compile and compare the wrong values.
Shown shown(const FirstLaunchHintSelection& s) { return {s.step(), s.completedAllSteps(), s.isMainKeyPressed(), s.isEscPressed()}; }

TEST(FirstLaunchStepTest, RawValuesOutsideTheFourStepsGiveNoStep)
{
    // -1 and 4 lie just outside the accepted range at either end, and 100 lies well beyond it.
    for (int raw : {-1, 4, 100}) EXPECT_FALSE(firstLaunchStepFromRaw(raw)) << raw;
    for (FirstLaunchStep step : kAllFirstLaunchSteps) EXPECT_EQ(firstLaunchStepFromRaw(rawValue(step)), step);
    EXPECT_EQ(caseName(FirstLaunchStep::switchApp), QStringLiteral("switchApp"));
}

TEST(FirstLaunchHintSelectionTest, MovesThroughTheStepsAndStopsAtTheEnds)
{
    // Each case starts from a state, runs one move and tells what the views see after it, and
    // whether they were told of a change at all.
    enum class Move { advance, stepBack };
    struct Case {
        const char* name;
        FirstLaunchStep step;
        bool completed;
        Move move;
        Shown after;
        bool announced;
    };
    // Both highlights are lit before each move, so the expected values tell a real step back from
    // a refused one: back from minimize gives switchApp with both off, while back at the first
    // step leaves both on. Advancing keeps them lit.
    const Case cases[] = {
        {"advance from the first step", FirstLaunchStep::allAppsHotkey, false, Move::advance,
         {FirstLaunchStep::switchApp, false, true, true}, true},
        {"advance from close completes and stays on close", FirstLaunchStep::close, false, Move::advance,
         {FirstLaunchStep::close, true, true, true}, true},
        {"advance once complete changes nothing", FirstLaunchStep::close, true, Move::advance,
         {FirstLaunchStep::close, true, true, true}, false},
        {"back from minimize clears the highlights", FirstLaunchStep::minimize, false, Move::stepBack,
         {FirstLaunchStep::switchApp, false, false, false}, true},
        {"back at the first step changes nothing", FirstLaunchStep::allAppsHotkey, false, Move::stepBack,
         {FirstLaunchStep::allAppsHotkey, false, true, true}, false},
        {"back once complete changes nothing", FirstLaunchStep::close, true, Move::stepBack,
         {FirstLaunchStep::close, true, true, true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FirstLaunchHintSelection selection({}, test::tutorialApp(QStringLiteral("com.example.mail"), 46));
        selection.setStep(c.step);
        selection.setCompletedAllSteps(c.completed);
        selection.setMainKeyPressed(true);
        selection.setEscPressed(true);
        int announcements = 0;
        // Connected only after the setters have run, so the count holds just what the move itself
        // announced.
        QObject::connect(&selection, &FirstLaunchHintSelection::changed, [&] { ++announcements; });
        if (c.move == Move::advance) selection.advance();
        else selection.stepBack();
        EXPECT_EQ(shown(selection), c.after);
        // Only whether a change was announced matters here; a move that alters several fields may
        // signal more than once.
        EXPECT_EQ(announcements > 0, c.announced);
    }
}

TEST(FirstLaunchHintSelectionTest, ChoosingAnAppAfterCompletionShowsTheSwitchStepAgainThenTellsTheController)
{
    const DockApp mail = test::tutorialApp(QStringLiteral("com.example.mail"), 46);
    const DockApp notes = test::tutorialApp(QStringLiteral("com.example.notes"), 45);
    FirstLaunchHintSelection selection({mail, notes}, mail);
    // Puts each value that choosing an app must reset into the opposite state first, so that none
    // of the checks at the end can pass by default.
    selection.setStep(FirstLaunchStep::close);
    selection.setCompletedAllSteps(true);
    selection.setMainKeyPressed(true);
    selection.setAllAppsMainKeyPressed(true);
    selection.setMinimizeKeyPressed(true);
    selection.setCloseKeyPressed(true);
    selection.setEscPressed(true);

    std::vector<QString> calls;
    // The checks inside the callback pin the order within select(): app and step are already
    // updated when the controller hears of the choice, so it can read them from the selection.
    selection.onChange = [&](const DockApp& app) {
        // By now the views show the chosen app on the second step.
        EXPECT_EQ(selection.app(), notes);
        EXPECT_EQ(selection.step(), FirstLaunchStep::switchApp);
        calls.push_back(QStringLiteral("onChange ") + app.bundleID);
    };
    selection.onResetTutorial = [&] { calls.push_back(QStringLiteral("onResetTutorial")); };
    selection.select(notes);

    // ElementsAre checks order and number together: each callback runs once, and the reset comes
    // after the app change.
    EXPECT_THAT(calls, ElementsAre(QStringLiteral("onChange com.example.notes"), QStringLiteral("onResetTutorial")));
    EXPECT_EQ(selection.app(), notes);
    EXPECT_FALSE(selection.completedAllSteps());
    EXPECT_EQ(selection.step(), FirstLaunchStep::switchApp);
    EXPECT_FALSE(selection.isMainKeyPressed() || selection.isAllAppsMainKeyPressed() || selection.isMinimizeKeyPressed() ||
                 selection.isCloseKeyPressed() || selection.isEscPressed());
}

class ModifierFlagsObserverTest : public test::SimTest {
protected:
    sim::EventsBackend& input() { return sim.events(); }
    // Matches the mask exactly, so a monitor that listens for flag changes along with other events
    // is not counted.
    std::vector<sim::EventsBackend::MonitorInfo> flagsMonitors()
    {
        std::vector<sim::EventsBackend::MonitorInfo> found;
        for (const auto& m : input().monitors())
            if (m.mask == events::eventMask(events::kEventFlagsChanged)) found.push_back(m);
        return found;
    }
};

TEST_F(ModifierFlagsObserverTest, StartLeavesOneGlobalAndOneLocalMonitorAndStopRemovesBoth)
{
    ModifierFlagsObserver observer;
    // The second round covers a repeated start. If it added monitors without dropping the first
    // pair, the size would be 4 instead of 2.
    for (int start = 0; start < 2; ++start) {
        observer.start();
        const auto monitors = flagsMonitors();
        // Must be an ASSERT, since the next line indexes both elements.
        ASSERT_EQ(monitors.size(), 2u) << "after start " << start + 1;
        // Requires one of each kind without depending on the order in which they were added.
        EXPECT_NE(monitors[0].global, monitors[1].global);
    }
    observer.stop();
    EXPECT_TRUE(flagsMonitors().empty());
    EXPECT_FALSE(observer.globalMonitor() || observer.localMonitor());
}

TEST_F(ModifierFlagsObserverTest, FlagsFollowTheNextMainTurnWithOnlyTheDeviceIndependentBits)
{
    // With the test's own application active, key events reach the local monitor; the global one
    // has its turn further down.
    sim.activateSelf();
    env.settle();
    input().pressModifiers(events::kCommandFlag);
    ModifierFlagsObserver observer;
    observer.start();
    // A modifier held before the start shows only with the next flags event.
    EXPECT_EQ(observer.flags(), 0u);

    int announcements = 0;
    QObject::connect(&observer, &ModifierFlagsObserver::flagsChanged, [&] { ++announcements; });
    input().pressModifiers(events::kCapsLockFlag);
    EXPECT_EQ(observer.flags(), 0u) << "delivered on the next main turn, not inside the monitor";
    env.settle();
    // The event carries the whole modifier state, so Command, held since before the start, appears
    // together with Caps Lock.
    EXPECT_EQ(observer.flags(), events::kCommandFlag | events::kCapsLockFlag);
    // The low 16 bits hold device-dependent details, such as which side's key is down, and must be
    // masked off before flags are compared.
    EXPECT_EQ(observer.flags() & 0xFFFF, 0u);
    EXPECT_EQ(announcements, 1);

    // Another application's events reach the global monitor.
    sim.launchApp({.pid = 501, .bundleId = QStringLiteral("com.example.mail"), .name = QStringLiteral("Mail"), .frontmost = true});
    env.settle();
    input().releaseModifiers(events::kCommandFlag | events::kCapsLockFlag);
    env.settle();
    EXPECT_EQ(observer.flags(), 0u);
}

TEST_F(ModifierFlagsObserverTest, TheLocalMonitorPassesEveryEventOn)
{
    sim.activateSelf();
    env.settle();
    ModifierFlagsObserver observer;
    observer.start();
    int laterMonitorSaw = 0;
    auto later = events::addLocalMonitor(events::eventMask(events::kEventFlagsChanged),
                                         [&](const events::AppEvent& e) -> std::optional<events::AppEvent> {
                                             ++laterMonitorSaw;
                                             return e;
                                         });
    // Each flag makes its own event: two on the press and two on the release give the 4 expected
    // below. An event swallowed by the observer's monitor would leave the count short.
    input().pressModifiers(events::kShiftFlag | events::kOptionFlag);
    input().releaseModifiers(events::kShiftFlag | events::kOptionFlag);
    EXPECT_EQ(laterMonitorSaw, 4);
}

TEST_F(ModifierFlagsObserverTest, AnEventQueuedBeforeTheObserverIsGoneIsDropped)
{
    sim.activateSelf();
    env.settle();
    // The observer lives in storage of the test's own, filled with a pattern once it is gone, so a
    // delivery that still wrote to it would show in the pattern.
    alignas(ModifierFlagsObserver) std::array<unsigned char, sizeof(ModifierFlagsObserver)> storage{};
    const auto untouched = [&] {
        return std::all_of(storage.begin(), storage.end(), [](unsigned char b) { return b == 0xA5; });
    };
    // Placement new leaves the memory with the test, so the destructor has to be called by hand;
    // the array would not run it.
    auto* observer = new (storage.data()) ModifierFlagsObserver;
    observer->start();
    // Deliberately not settled: the delivery is still queued when the observer is destroyed.
    input().pressModifiers(events::kCommandFlag);
    observer->~ModifierFlagsObserver();
    // Has to come after the destructor, which may itself write to the storage, and before
    // settling, which runs the queued delivery.
    storage.fill(0xA5);
    env.settle(); // the delivery the press queued finds nothing to write to
    EXPECT_TRUE(untouched());
    // Its monitors went with it: later events queue nothing.
    input().releaseModifiers(events::kCommandFlag);
    env.settle();
    EXPECT_TRUE(untouched());
}

} // namespace
} // namespace velmor
