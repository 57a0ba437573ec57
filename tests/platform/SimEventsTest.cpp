/*
 * Drives simulated keyboard and mouse input and checks who ends up with each event. A key passes
 * the event taps first, then the registered hot keys, then our local monitors if we are the active
 * app, and finally reaches the app. Any of these stages may consume it, and the backend logs the
 * outcome as a Fate, which the tests read back. Trust, faults and key repeat settings are changed
 * through the shared simulator, and held keys repeat as the simulated clock advances.
 */
#include "platform/defaults/Defaults.h"
#include "platform/events/Events.h"
#include "platform/sim/EventsBackend.h"
#include "platform/system/FourCharCode.h"
#include "support/SimEnvironment.h"

#include <gmock/gmock.h>

namespace velmor {
namespace {

using namespace events;
using Fate = sim::EventsBackend::Fate;
using ::testing::ElementsAre;

constexpr uint32_t kSig = system::fourCharCode("VLHK");

// One tap of ours, with a log of what it saw.
struct TestTap {
    std::optional<EventTap> tap;
    std::optional<RunLoopSource> source;
    // Holds the swallowed events and the disabled notices too, since the callback logs before it
    // decides anything.
    std::vector<std::pair<EventType, KeyCode>> seen;

    // The callback captures this, so the object must stay at the same address for as long as the
    // tap lives. An empty swallow function lets everything through.
    TestTap(TapOptions options, EventMask mask, std::function<bool(const TapEvent&)> swallow = {},
            TapPlacement placement = TapPlacement::headInsert)
    {
        tap = EventTap::create(TapLocation::hid, placement, options, mask,
                               [this, swallow](EventType type, const TapEvent& e) -> std::optional<TapEvent> {
                                   seen.emplace_back(type, e.keyCode);
                                   if (swallow && swallow(e)) return std::nullopt;
                                   return e;
                               });
        // Without a tap there is nothing to ask for a source, so both optionals stay empty and a
        // test can tell the two failures apart.
        if (!tap) return;
        source = tap->runLoopSource();
        if (source) source->addToMainRunLoop();
    }
};

// Flags changes are left out, so pressing a modifier adds nothing to the log of a tap made with
// this mask.
constexpr EventMask kKeys = eventMask(kEventKeyDown) | eventMask(kEventKeyUp);

class SimEventsTest : public test::SimTest {
protected:
    void SetUp() override
    {
        sim.addDisplay().addSpace();
        env.settle();
    }
    sim::EventsBackend& input() { return sim.events(); }
    // Needs at least one logged fate, because back() on an empty list is undefined. After pressKey
    // it refers to the last event of the whole sequence, not to the key-down.
    Fate lastFate() { return input().fates().back(); }
};

TEST_F(SimEventsTest, TapsSeeKeysNewestFirstAndAnActiveTapSwallowsForEveryoneAfterIt)
{
    std::vector<int> order;
    TestTap listener(TapOptions::listenOnly, kKeys, [&](const TapEvent&) {
        order.push_back(1);
        return true; // a listen-only tap cannot swallow
    });
    TestTap active(TapOptions::defaultTap, kKeys, [&](const TapEvent& e) {
        order.push_back(2);
        return e.keyCode == key::kTab;
    });
    TestTap tail(TapOptions::listenOnly, kKeys, [&](const TapEvent&) {
        order.push_back(3);
        return false;
    }, TapPlacement::tailAppend);

    input().keyDown(key::kA);
    // The active tap was inserted at the head after the listener, so it runs first, and the
    // appended tap runs last. The listener returns true for this key as well, yet the key still
    // reaches the tail tap and the app.
    EXPECT_THAT(order, ElementsAre(2, 1, 3));
    EXPECT_EQ(lastFate().to, Fate::To::app);

    order.clear();
    input().keyDown(key::kTab);
    EXPECT_THAT(order, ElementsAre(2)); // swallowed at the head: the older taps never see it
    EXPECT_EQ(lastFate().to, Fate::To::tap);
}

TEST_F(SimEventsTest, ATapNeedsItsSourceInTheRunLoopAndBeingEnabled)
{
    TestTap tap(TapOptions::listenOnly, kKeys);
    // The tap itself stays enabled here, so the silence comes from the missing source alone. The
    // next step swaps the two conditions.
    tap.source->removeFromMainRunLoop();
    input().pressKey({key::kA, 0});
    EXPECT_TRUE(tap.seen.empty());

    tap.source->addToMainRunLoop();
    tap.tap->enable(false);
    input().pressKey({key::kA, 0});
    EXPECT_TRUE(tap.seen.empty());

    tap.tap->enable(true);
    input().pressKey({key::kA, 0});
    // One press is a key-down and a key-up, and both are in the mask.
    EXPECT_EQ(tap.seen.size(), 2u);

    tap.tap.reset(); // releasing the tap stops it
    input().pressKey({key::kA, 0});
    EXPECT_EQ(tap.seen.size(), 2u);
    EXPECT_TRUE(input().taps().empty());
}

TEST_F(SimEventsTest, TheSystemDisablesTapsAndTheNoticeArrivesOnTheNextTurn)
{
    // This tap swallows whatever it is given, so a key that reaches the app proves the tap was
    // bypassed.
    TestTap tap(TapOptions::defaultTap, kKeys, [](const TapEvent&) { return true; });
    input().disableTaps(kEventTapDisabledByTimeout);
    EXPECT_FALSE(tap.tap->isEnabled());
    // Events pass while it is disabled.
    input().keyDown(key::kA);
    EXPECT_EQ(lastFate().to, Fate::To::app);
    // The tap is already off, but its notice is still queued until the run loop turns in settle.
    // It then comes through the ordinary callback with key code 0, although the tap is disabled
    // and the mask does not name that type.
    EXPECT_TRUE(tap.seen.empty());
    env.settle();
    EXPECT_THAT(tap.seen, ElementsAre(std::pair<EventType, KeyCode>{kEventTapDisabledByTimeout, 0}));
}

TEST_F(SimEventsTest, TapsCannotBeMadeWithoutTrustOrWhenTheirSourceFails)
{
    sim.setTrusted(false);
    EXPECT_FALSE(EventTap::create(TapLocation::hid, TapPlacement::headInsert, TapOptions::listenOnly, kKeys,
                                  [](EventType, const TapEvent& e) { return std::optional<TapEvent>(e); }));
    sim.setTrusted(true);
    // The fault is spent on the one source request made in the TestTap constructor. Creating the
    // tap is a separate call and still succeeds, which leaves a tap without a source.
    sim.faults().add({.service = "events", .call = "tapCreateRunLoopSource", .answer = sim::FaultAnswer::none(), .once = true});
    TestTap tap(TapOptions::listenOnly, kKeys);
    ASSERT_TRUE(tap.tap);
    EXPECT_FALSE(tap.source);
}

TEST_F(SimEventsTest, HotKeysTakeTheirKeyDownAndKeyUpAfterTheTapsAndBeforeTheApp)
{
    std::vector<std::pair<uint32_t, uint32_t>> events; // kind, id
    // Returning noErr claims the event, so it goes no further. The log keeps the kind and the id,
    // enough to tell press from release.
    installHotKeyHandler([&](const HotKeyEvent& e) {
        events.emplace_back(e.kind(), e.hotKeyID().second.id);
        return noErr;
    });
    // Registration takes the Carbon modifier constant, while the input below uses the event flag
    // for the same Command key. The match shows that the two encodings are translated.
    const HotKeyRegistration r = registerHotKey(key::k1, kCarbonCmdKey, {kSig, 7});
    ASSERT_EQ(r.status, noErr);
    TestTap tap(TapOptions::listenOnly, kKeys);

    input().pressModifiers(kCommandFlag);
    input().keyDown(key::k1);
    EXPECT_EQ(lastFate().to, Fate::To::hotkey);
    // Held: the repeats are consumed without further presses.
    env.advance(1.0);
    // The newest fate is an autorepeat, so the held key did repeat within the second. The handler
    // log checked below still has a single press, so repeats are consumed without calling the
    // handler.
    EXPECT_EQ(lastFate().to, Fate::To::hotkey);
    EXPECT_TRUE(lastFate().event.autorepeat);
    input().keyUp(key::k1);
    EXPECT_EQ(lastFate().to, Fate::To::hotkey);
    EXPECT_THAT(events, ElementsAre(std::pair<uint32_t, uint32_t>{kEventHotKeyPressed, 7},
                                    std::pair<uint32_t, uint32_t>{kEventHotKeyReleased, 7}));
    // The first entry is the key and not the Command press before it, because the mask leaves out
    // flags changes.
    EXPECT_EQ(tap.seen.front().second, key::k1); // the tap saw it first

    // Other modifiers are another combination; flags changes never go to hot keys.
    input().pressModifiers(kShiftFlag);
    EXPECT_EQ(lastFate().to, Fate::To::app);
    input().pressKey({key::k1, 0});
    EXPECT_EQ(lastFate().to, Fate::To::app);
    EXPECT_EQ(events.size(), 2u);

    // The ref from the registration identifies what to remove. After this the key goes to the app
    // again.
    unregisterHotKey(r.ref);
    input().releaseModifiers(kShiftFlag);
    input().pressKey({key::k1, 0});
    EXPECT_EQ(lastFate().to, Fate::To::app);
}

TEST_F(SimEventsTest, OtherAppsHotKeysRefuseOursOrKeepThePresses)
{
    // The two policies fail in different ways. With refuse, our registration returns an error.
    // With swallow, it succeeds, but the other app gets the press and our handler stays silent, so
    // a noErr status does not prove that a hot key will work.
    input().addForeignHotKey(700, key::kSpace, kCommandFlag, sim::EventsBackend::ForeignPolicy::refuse);
    input().addForeignHotKey(701, key::kK, kOptionFlag, sim::EventsBackend::ForeignPolicy::swallow);
    int ours = 0;
    installHotKeyHandler([&](const HotKeyEvent&) {
        ++ours;
        return noErr;
    });
    EXPECT_EQ(registerHotKey(key::kSpace, kCarbonCmdKey, {kSig, 1}).status, eventHotKeyExistsErr);
    EXPECT_EQ(registerHotKey(key::kK, kCarbonOptionKey, {kSig, 2}).status, noErr);

    input().pressKey({key::kK, kOptionFlag});
    const auto fates = input().fates();
    // The Option press comes first in the log as a flags change, so the key-down is searched for
    // by type instead of taken from the front.
    const auto down = std::find_if(fates.begin(), fates.end(), [](const Fate& f) { return f.event.type == kEventKeyDown; });
    ASSERT_NE(down, fates.end());
    EXPECT_EQ(down->to, Fate::To::hotkey);
    EXPECT_EQ(down->pid, 701);
    EXPECT_EQ(ours, 0);
}

TEST_F(SimEventsTest, AHandlerThatDeclinesLetsTheKeyTravelOnToTheApp)
{
    // Unlike noErr, this status leaves the event unclaimed, and it moves on past the hot key
    // stage.
    installHotKeyHandler([](const HotKeyEvent&) { return eventNotHandledErr; });
    registerHotKey(key::kF, kCarbonCmdKey, {kSig, 1});
    input().pressKey({key::kF, kCommandFlag});
    const auto fates = input().fates();
    EXPECT_EQ(fates[fates.size() - 2].to, Fate::To::app); // the key-down
}

TEST_F(SimEventsTest, OurLocalMonitorsRunInOrderAndMaySwallowWhileWeAreActive)
{
    // Local monitors get events bound for our own app, so we must be active before any key is
    // sent.
    sim.activateSelf();
    std::vector<int> order;
    auto first = addLocalMonitor(eventMask(kEventKeyDown), [&](const AppEvent& e) -> std::optional<AppEvent> {
        order.push_back(1);
        if (e.keyCode == key::kEscape) return std::nullopt;
        return e;
    });
    auto second = addLocalMonitor(eventMask(kEventKeyDown), [&](const AppEvent& e) -> std::optional<AppEvent> {
        order.push_back(2);
        return e;
    });
    int globals = 0;
    auto global = addGlobalMonitor(eventMask(kEventKeyDown), [&](const AppEvent&) { ++globals; });

    input().keyDown(key::kA);
    EXPECT_THAT(order, ElementsAre(1, 2));
    EXPECT_EQ(lastFate().to, Fate::To::app);
    EXPECT_EQ(lastFate().pid, sim.ownPid());
    input().keyDown(key::kEscape);
    // Escape adds a single 1: the first monitor returned nothing, so the second one was not
    // called.
    EXPECT_THAT(order, ElementsAre(1, 2, 1));
    EXPECT_EQ(lastFate().to, Fate::To::monitor);
    // Both keys were bound for our own app, and global monitors hear only what goes to other apps.
    EXPECT_EQ(globals, 0);
}

TEST_F(SimEventsTest, GlobalMonitorsSeeOtherAppsKeysOnlyWhileTrustedAndTheirClicksAlways)
{
    // Being frontmost makes Mail the target of the keys, as the pid 501 in the fate confirms.
    sim.launchApp({.pid = 501, .bundleId = QStringLiteral("com.example.mail"), .name = QStringLiteral("Mail"), .frontmost = true});
    env.settle();
    std::vector<AppEvent> seen;
    auto monitor = addGlobalMonitor(eventMask(kEventKeyDown) | eventMask(kEventLeftMouseUp),
                                    [&](const AppEvent& e) { seen.push_back(e); });
    input().keyDown(key::kA);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(lastFate().pid, 501);

    // Losing trust silences the key part of a monitor that already exists, while the mouse part of
    // the same monitor goes on working.
    sim.setTrusted(false);
    input().keyDown(key::kB);
    EXPECT_EQ(seen.size(), 1u);
    input().mouseUp({100, 880});
    ASSERT_EQ(seen.size(), 2u);
    // Screen coordinates: y up from the primary's lower-left corner (900 high).
    EXPECT_EQ(seen.back().locationInWindow, (platform::ScreenPoint{100, 20}));
    EXPECT_EQ(mouseLocation(), (platform::ScreenPoint{100, 20}));

    // Dropping the handle ends the monitoring.
    monitor.reset();
    input().keyDown(key::kC);
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(SimEventsTest, AHeldKeyRepeatsAtTheSystemRate)
{
    // One setting is stored as text and the other as a number, and both are honoured. The timings
    // below fit values counted in sixtieths of a second: 30 gives a delay of 0.5 s and 6 an
    // interval of 0.1 s.
    defaults::globalDomain().set(QStringLiteral("InitialKeyRepeat"), platform::Value(QStringLiteral("30")));
    defaults::globalDomain().set(QStringLiteral("KeyRepeat"), platform::Value(6));
    std::vector<double> repeats;
    const int token = input().addFateListener([&](const Fate& f) {
        if (f.event.autorepeat) repeats.push_back(f.time);
    });
    input().keyDown(key::kA);
    env.advance(0.49);
    EXPECT_TRUE(repeats.empty());
    env.advance(0.01);
    ASSERT_EQ(repeats.size(), 1u);
    env.advance(0.2);
    // The first repeat comes at 0.5 s and the next two at 0.6 s and 0.7 s.
    EXPECT_EQ(repeats.size(), 3u);
    input().keyUp(key::kA);
    env.advance(1);
    EXPECT_EQ(repeats.size(), 3u);
    // The listener refers to locals of this test, so it is removed before they go out of scope.
    input().removeFateListener(token);
}

TEST_F(SimEventsTest, ModifiersChangeOneByOneAndMediaKeysAreSystemDefinedEvents)
{
    input().pressKey({key::kA, kCommandFlag | kShiftFlag});
    std::vector<std::pair<EventType, ModifierFlags>> seen;
    for (const Fate& f : input().fates()) seen.emplace_back(f.event.type, f.event.flags);
    // Shift goes down before Command, and they come up in reverse order. A flags change carries
    // the state after the change, so releasing Command reports Shift alone and releasing Shift
    // reports 0.
    EXPECT_THAT(seen, ElementsAre(std::pair<EventType, ModifierFlags>{kEventFlagsChanged, kShiftFlag},
                                  std::pair<EventType, ModifierFlags>{kEventFlagsChanged, kShiftFlag | kCommandFlag},
                                  std::pair<EventType, ModifierFlags>{kEventKeyDown, kShiftFlag | kCommandFlag},
                                  std::pair<EventType, ModifierFlags>{kEventKeyUp, kShiftFlag | kCommandFlag},
                                  std::pair<EventType, ModifierFlags>{kEventFlagsChanged, kShiftFlag},
                                  std::pair<EventType, ModifierFlags>{kEventFlagsChanged, 0}));
    EXPECT_EQ(currentModifierFlags(), 0u);

    // Clears the earlier key events so that the indexes below count from the media key.
    input().clearFates();
    input().mediaKey(kMediaKeyPlay);
    const auto fates = input().fates();
    ASSERT_EQ(fates.size(), 2u);
    EXPECT_EQ(fates[0].event.type, kEventSystemDefined);
    EXPECT_EQ(fates[0].event.subtype, kSystemDefinedAuxControlButtons);
    // The key code sits above bit 16 and the state in the byte below it: 0x0A for down, 0x0B for
    // up. The mask 0xFF00 picks out that state byte.
    EXPECT_EQ(fates[0].event.data1, (int64_t(kMediaKeyPlay) << 16) | 0x0A00);
    EXPECT_EQ(fates[1].event.data1 & 0xFF00, 0x0B00);
}

} // namespace
} // namespace velmor
