/*
 * Checks how window ids become accessibility elements against a simulated desktop whose clock is
 * simulated too. Resolution tries the cached element, then the windows an app publishes, then a
 * sweep that builds remote tokens from successive element ids until a time budget runs out.
 * Results are stored only if the process's repair generation still equals the one the caller
 * brought, so a purge in between voids the work. The tests prove a path mostly by time spent: an
 * unmoved clock means no token was tried. State shared between calls sits in tables guarded by one
 * lock, and the last tests plant records there and check which of them each removal clears.
 */
#include "SkyLightTestWorld.h"

#include "platform/ax/Accessibility.h"
#include "platform/windowserver/WindowServer.h"

#include <gmock/gmock.h>

#include <limits>

namespace velmor {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using platform::Value;
using platform::ValueArray;
namespace ws = windowserver;

using Liveness = SkyLight::WindowLiveness;
// Top of the element id range, from which the wrap-around test starts its sweeps.
constexpr uint64_t kLast = std::numeric_limits<uint64_t>::max();

// Fills in only the window id and its Spaces. The Spaces matter because a failure record stores
// them, and a candidate with different ones counts as a new attempt.
SkyLight::SpaceCandidate candidate(uint32_t wid, std::vector<uint64_t> spaces)
{
    return {{wid, QString(), Value(platform::ValueDict{}), std::nullopt}, {std::move(spaces)}, false};
}

// Adds to the base world a window that cannot be resolved, and helpers that read or change the
// layer's tables under its lock.
class SkyLightElementResolutionTest : public test::SkyLightTest {
protected:
    void SetUp() override
    {
        // Must run first: the tests use windows such as 101, 102 and 201 that are not opened in
        // this fixture.
        SkyLightTest::SetUp();
        // 107 lives only as a surface: no element, so no sweep ever finds it.
        sim.openWindow({.wid = 107, .pid = 501, .title = QStringLiteral("Ghost"), .spaces = {12},
                        .element = sim::ElementKind::none});
        env.settle();
    }

    // A fresh handle of a window's element, as a remote token gives it.
    ax::Element elementOf(uint32_t wid)
    {
        // The window and its element must exist, since both results are dereferenced unchecked.
        // Two calls for one window give handles that compare equal with == but are not same(),
        // which lets a test tell which handle was stored.
        const int32_t pid = sim.window(wid)->pid;
        return *ax::createWithRemoteToken(ax::remoteToken(pid, elementIdOf(wid)));
    }

    // Sweeps of a few hundred ids keep these tests quick; the budget test uses the default cost.
    void useCostlyTokens() { sim.faults().setDefaultCost("ax", "createWithRemoteToken", 0.001); }

    // Simulated time, which moves when a token is charged or a test advances the clock. Equal
    // readings around a call therefore show that it swept nothing.
    double now() const { return dispatch::uptime(); }

    SkyLight::PIDScanState scanState(int32_t pid)
    {
        // Returns a copy, and a default state for a process that has none, without creating an
        // entry. To tell a missing state from an empty one, count the key in the table, as the
        // purge test does.
        return withTables([pid](SkyLightState& s) {
            auto it = s.pidScanStates.find(pid);
            return it == s.pidScanStates.end() ? SkyLight::PIDScanState{} : it->second;
        });
    }
    bool isRegistered(int32_t pid, uint32_t wid)
    {
        // Indexing creates an empty set for an unknown pid. Where the presence of the process's
        // entry itself matters, count the pid first.
        return withTables([&](SkyLightState& s) { return s.registeredWindows[pid].count(wid) > 0; });
    }
    void purge(int32_t pid, uint32_t wid)
    {
        // purgeWindow is called with the lock held. It also raises the repair generation of the
        // whole process, so purging 101 is enough to outdate work on any other window of 501.
        std::lock_guard lock(SkyLight::lock());
        SkyLight::purgeWindow(pid, wid);
    }
};

// --- Published windows ---

TEST_F(SkyLightElementResolutionTest, PublishedWindowsGiveOnlyWantedLiveWindows)
{
    sim.openWindow({.wid = 104, .pid = 501, .spaces = {11}, .element = sim::ElementKind::husk});
    sim.openWindow({.wid = 105, .pid = 501, .spaces = {11}});
    // Makes just the size of 105 unreadable, so that its case differs from the husk, whose size
    // can be read and is 0×0.
    sim.faults().add({.service = "ax", .call = "copyAttribute", .detail = "AXSize", .wid = 105,
                      .answer = sim::FaultAnswer::ofStatus(ax::kAXErrorCannotComplete)});

    const SkyLight::ElementMap found = SkyLight::enumerateWindowElements(501, {101, 102, 104, 105, 201});
    // 102 is on another Space (unpublished), 104 a 0×0 husk, 201 another app's; an unreadable size
    // counts as unknown, not as a husk.
    EXPECT_THAT(std::vector<uint32_t>({found.begin()->first, std::next(found.begin())->first}), ElementsAre(101, 105));
    // The check above looks at the first two keys only; the size rules out a third.
    EXPECT_EQ(found.size(), 2u);
    EXPECT_EQ(found.at(101), elementOf(101));
}

TEST_F(SkyLightElementResolutionTest, TheFirstElementOfAWindowWinsInListFocusedMainOrder)
{
    // Three separate handles for 101 and one for 102. They are told apart with same(), as == would
    // accept any of the three.
    const ax::Element listed = elementOf(101), listedAgain = elementOf(101), focused = elementOf(101),
                      main = elementOf(102);
    // Fakes the reply of the batched read in its order: window list, focused window, main window.
    sim.faults().add({.service = "ax", .call = "copyMultipleAttributes", .pid = 501,
                      .answer = sim::FaultAnswer::of(ValueArray{ValueArray{listed, listedAgain}, focused, main})});
    const SkyLight::ElementMap found = SkyLight::enumerateWindowElements(501, {101, 102});
    ASSERT_EQ(found.size(), 2u);
    // 101 occurs three times and the first list entry wins over the second and over the focused
    // window. 102 occurs only as the main window, so that handle is taken.
    EXPECT_TRUE(found.at(101).same(listed));
    EXPECT_TRUE(found.at(102).same(main));

    // A window list that is not all elements is skipped; error values are skipped.
    sim.faults().clear();
    sim.faults().add({.service = "ax", .call = "copyMultipleAttributes", .pid = 501,
                      .answer = sim::FaultAnswer::of(ValueArray{ValueArray{listed, "x"},
                                                                platform::AxErrorValue{ax::kAXErrorNoValue}, main})});
    const SkyLight::ElementMap second = SkyLight::enumerateWindowElements(501, {101, 102});
    // 101 is absent although its handle stood in the list: the one string discards the list as a
    // whole, not just that entry.
    EXPECT_EQ(second.size(), 1u);
    EXPECT_TRUE(second.at(102).same(main));
}

TEST_F(SkyLightElementResolutionTest, NothingWantedAsksNothingAndTheTimeOutIsSetOnce)
{
    // Tracing goes on before the first call, so that the empty list of "ax" calls below covers
    // reads as well.
    sim.recorder().setTraceReads(true);
    EXPECT_THAT(SkyLight::enumerateWindowElements(501, {}), IsEmpty());
    // With nothing wanted, the start id comes back unchanged, so a stored cursor would not move.
    EXPECT_EQ(SkyLight::bruteForceSweep(501, {}, 77, 500), (std::pair<SkyLight::ElementMap, uint64_t>{{}, 77}));
    EXPECT_THAT(sim.recorder().calls("ax"), IsEmpty());

    SkyLight::enumerateWindowElements(501, {101});
    SkyLight::bruteForceSweep(501, {102}, 0, 500);
    // The published-window read and the sweep share one time-out setting: whichever runs first
    // makes it, and the second does not repeat it.
    const auto timeouts = sim.recorder().calls("ax", "setMessagingTimeout");
    ASSERT_EQ(timeouts.size(), 1u);
    EXPECT_EQ(timeouts.front().arg("seconds").asDouble(), 1.0);
    EXPECT_EQ(timeouts.front().arg("pid"), Value(0)) << "the system-wide element";
}

// --- One sweep ---

TEST_F(SkyLightElementResolutionTest, ASweepThatFindsEverythingStopsOnTheLastElementFound)
{
    const auto [found, next] = SkyLight::bruteForceSweep(501, {102, 103}, 0, 500);
    EXPECT_EQ(found.size(), 2u);
    EXPECT_EQ(found.at(102), elementOf(102));
    // The returned id is that of the last element found, not the one after it. A sweep continued
    // from there looks at this id once more.
    EXPECT_EQ(next, std::max(elementIdOf(102), elementIdOf(103)));
    // The log line is for windows left unresolved, and here there are none.
    EXPECT_FALSE(env.hasLog(QStringLiteral("brute-force")));
}

TEST_F(SkyLightElementResolutionTest, TheBudgetEndsASweepBetweenIdsJustAtItsDeadline)
{
    // At the default 20 µs per token a 500 ms sweep tries ids 0…24 999.
    sim.openWindow({.wid = 104, .pid = 501, .spaces = {12}, .elementId = 24'999, .hasCloseButton = false});
    sim.openWindow({.wid = 105, .pid = 501, .spaces = {12}, .elementId = 25'000, .hasCloseButton = false});

    double start = now();
    const auto [lastInBudget, nextAfterFound] = SkyLight::bruteForceSweep(501, {104}, 0, 500);
    EXPECT_EQ(lastInBudget.count(104), 1u);
    // Id 24 999 is tried after 24 999 tokens, at 0.49998 s, still inside the budget. Its own token
    // brings the clock to 0.5 s.
    EXPECT_EQ(nextAfterFound, 24'999u);
    EXPECT_DOUBLE_EQ(now() - start, 0.5);

    start = now();
    // Takes as long as the sweep before, but id 25 000 would start exactly at the deadline and is
    // not tried. The result is then the first untried id, whereas a complete find returns the id
    // found.
    const auto [pastBudget, next] = SkyLight::bruteForceSweep(501, {105}, 0, 500);
    EXPECT_THAT(pastBudget, IsEmpty());
    EXPECT_EQ(next, 25'000u) << "the first id not tried";
    EXPECT_DOUBLE_EQ(now() - start, 0.5);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[SkyLight] 批量 brute-force pid=501 未解析出 AX 根的 wid=[105] 下次从 id=25000 继续")));
}

TEST_F(SkyLightElementResolutionTest, ASweepThatRunsToTheTopWrapsToZero)
{
    const double start = now();
    // The top id itself is not tried; a sweep that starts there ends at once and returns 0.
    EXPECT_EQ(SkyLight::bruteForceSweep(501, {107}, kLast, 500).second, 0u);
    EXPECT_EQ(now(), start) << "no id is tried at the top";
    // Tries the three ids kLast - 3 to kLast - 1, which costs 3 × 20 µs = 60 µs. The sweep ends at
    // the top long before its 500 ms are used up. 102 is not found either, because its id lies far
    // below the start.
    EXPECT_EQ(SkyLight::bruteForceSweep(501, {107, 102}, kLast - 3, 500).second, 0u);
    EXPECT_DOUBLE_EQ(now() - start, 3 * 20e-6);
    // The ids are logged in ascending order, though 107 was asked for first.
    EXPECT_TRUE(env.hasLog(QStringLiteral("[SkyLight] 批量 brute-force pid=501 未解析出 AX 根的 wid=[102, 107] 已扫到顶，游标回绕到 0")));
}

TEST_F(SkyLightElementResolutionTest, SweepsNeverAcceptAHuskOrANonWindow)
{
    sim.openWindow({.wid = 104, .pid = 501, .spaces = {12}, .element = sim::ElementKind::husk});
    sim.openWindow({.wid = 105, .pid = 501, .spaces = {12}, .role = QStringLiteral("AXSheet")});
    useCostlyTokens();
    // 50 ms at 1 ms per token covers ids 0 to 49.
    const auto [found, next] = SkyLight::bruteForceSweep(501, {104, 105, 102}, 0, 50);
    EXPECT_THAT(found.size(), 1u);
    EXPECT_EQ(found.count(102), 1u);
    // The rejected windows stay wanted, so the sweep goes on after finding 102 and uses its whole
    // budget.
    EXPECT_EQ(next, 50u);
}

// --- Per-process brute force ---

TEST_F(SkyLightElementResolutionTest, FailedWindowsRestAfterThreeSweepsUntilThirtySecondsAfterTheLast)
{
    useCostlyTokens(); // 500 ids per sweep
    const std::vector<SkyLight::SpaceCandidate> ghost{candidate(107, {12})};
    // Generation 0 is current as long as nothing has been purged for the process.
    auto resolve = [&] { return SkyLight::bruteForceResolve(501, 0, ghost); };

    for (int attempt = 1; attempt <= 3; ++attempt) {
        const double at = now();
        EXPECT_THAT(resolve(), IsEmpty());
        const auto scan = scanState(501);
        EXPECT_EQ(scan.cursor, 500u * attempt) << "each sweep goes on where the last stopped";
        // The record holds the Spaces tried, the number of attempts and the time the latest sweep
        // started, not when it ended.
        EXPECT_EQ(scan.failures.at(107), (SkyLight::FailedRootScan{{{12}}, attempt, at}));
    }
    // Start of the third sweep, which took 0.5 s. The rest is counted from here: with the first
    // sweep at 0 s, the third starts at 1.0 s and the rest ends at 31.0 s.
    const double last = now() - 0.5;

    // Resting: no sweep, the stored cursor stays.
    env.time.advanceClock(10.0);
    double before = now();
    EXPECT_THAT(resolve(), IsEmpty());
    EXPECT_EQ(now(), before);
    EXPECT_EQ(scanState(501).cursor, 1500u);

    // Moves the clock to 1 ms before the rest ends, whatever time has passed since the last sweep.
    env.time.advanceClock(last + 30.0 - 0.001 - now());
    before = now();
    resolve();
    EXPECT_EQ(now(), before) << "just before the rest ends";

    env.time.advanceClock(0.001);
    before = now();
    resolve();
    EXPECT_DOUBLE_EQ(now() - before, 0.5) << "at 30 s the record starts over and the window is swept";
    EXPECT_EQ(scanState(501).failures.at(107), (SkyLight::FailedRootScan{{{12}}, 1, before}));
    // Only the failure record starts over. The cursor goes on from 1500, so ids not yet tried come
    // next.
    EXPECT_EQ(scanState(501).cursor, 2000u);
}

TEST_F(SkyLightElementResolutionTest, ChangedSpacesSweepAtOnceFromIdZero)
{
    useCostlyTokens();
    // Uses up the three attempts, which leaves 107 resting and the cursor at 1500.
    for (int i = 0; i < 3; ++i) SkyLight::bruteForceResolve(501, 0, {candidate(107, {12})});
    ASSERT_EQ(scanState(501).failures.at(107).attempts, 3);

    sim.moveToSpaces(107, {11});
    const double before = now();
    // The record was made for Space 12 and the candidate now says 11, so the old attempts no
    // longer count. Both the rest and the cursor are dropped: the sweep covers ids 0 to 499 again.
    SkyLight::bruteForceResolve(501, 0, {candidate(107, {11})});
    EXPECT_DOUBLE_EQ(now() - before, 0.5);
    EXPECT_EQ(scanState(501).cursor, 500u) << "started over at id 0";
    EXPECT_EQ(scanState(501).failures.at(107), (SkyLight::FailedRootScan{{{11}}, 1, before}));
}

TEST_F(SkyLightElementResolutionTest, AFoundWindowLosesItsRecordAndANewCandidateRestartsTheCursor)
{
    useCostlyTokens();
    SkyLight::bruteForceResolve(501, 0, {candidate(107, {12})});
    ASSERT_EQ(scanState(501).cursor, 500u);
    // 102 has no failure record yet, so ids below the cursor were never checked for it; going on
    // from 500 could miss it.
    const auto found = SkyLight::bruteForceResolve(501, 0, {candidate(107, {12}), candidate(102, {12})});
    EXPECT_EQ(found.count(102), 1u);
    EXPECT_EQ(scanState(501).failures.count(102), 0u);
    // 107 takes part in the same sweep and fails a second time. It also keeps the sweep going to
    // the end of its budget after 102 is found.
    EXPECT_EQ(scanState(501).failures.at(107).attempts, 2);
    // Had the sweep gone on from the stored cursor, this would be 1000.
    EXPECT_EQ(scanState(501).cursor, 500u) << "102 was new, so the sweep started at 0";
}

TEST_F(SkyLightElementResolutionTest, AnOutdatedGenerationSweepsNothing)
{
    // Raises the repair generation of 501 from 0 to 1, so the 0 passed below is outdated.
    purge(501, 101);
    const double before = now();
    EXPECT_THAT(SkyLight::bruteForceResolve(501, 0, {candidate(102, {12})}), IsEmpty());
    EXPECT_EQ(now(), before);
    // Here the generation is current, but there is no candidate to sweep for.
    EXPECT_THAT(SkyLight::bruteForceResolve(501, 1, {}), IsEmpty());
}

TEST_F(SkyLightElementResolutionTest, APurgeDuringASweepLeavesNothingStored)
{
    useCostlyTokens();
    sim.openWindow({.wid = 104, .pid = 501, .spaces = {12}, .elementId = 300});
    SkyLight::ElementMap found;
    dispatch::Queue queue;
    {
        // The queue is looked up under the lock, which is released before any work is queued, as
        // the work needs the lock itself.
        std::lock_guard lock(SkyLight::lock());
        queue = SkyLight::inventoryQueue(501);
    }
    // Read before the work is queued: the purge must fall between this reading and the storing for
    // the two to differ.
    const uint64_t generation = SkyLight::repairGeneration(501);
    // Captures the locals by reference, which holds because the clock is advanced past the end of
    // the sweep before the test returns. 107 has no element, so the sweep lasts its full 0.5 s.
    queue.async([&] {
        found = SkyLight::bruteForceResolve(501, generation, {candidate(104, {12}), candidate(107, {12})});
        SkyLight::registerResolvedElements(501, generation, found);
    });
    // The purge lands 0.1 s into the sweep, which finds 104 at 0.3 s.
    dispatch::main().asyncAfter(0.1, [&] { purge(501, 101); });
    env.advance(1.0);

    EXPECT_EQ(found.count(104), 1u) << "the caller still gets what was found";
    // Counts the process's entry itself: neither a cursor nor the failure of 107 may come back
    // after the purge cleared them.
    EXPECT_EQ(withTables([](SkyLightState& s) { return s.pidScanStates.count(501); }), 0u);
    EXPECT_EQ(SkyLight::cachedElement(501, 104), std::nullopt);
    EXPECT_FALSE(isRegistered(501, 104));
}

TEST_F(SkyLightElementResolutionTest, AtMostTwoSweepsRunAtOnceAcrossApps)
{
    useCostlyTokens();
    sim.launchApp({.pid = 503, .name = QStringLiteral("Third")});
    sim.openWindow({.wid = 207, .pid = 502, .spaces = {12}, .element = sim::ElementKind::none});
    sim.openWindow({.wid = 307, .pid = 503, .spaces = {12}, .element = sim::ElementKind::none});
    std::map<int32_t, double> finished;
    // Each process has an inventory queue of its own, so the queues alone would let all three
    // sweeps run together. The limit under test is shared across them.
    for (auto [pid, wid] : {std::pair{501, 107u}, std::pair{502, 207u}, std::pair{503, 307u}}) {
        dispatch::Queue queue;
        {
            std::lock_guard lock(SkyLight::lock());
            queue = SkyLight::inventoryQueue(pid);
        }
        // pid and wid are copied because the loop has moved on by the time the block runs.
        queue.async([&, pid, wid] {
            SkyLight::bruteForceResolve(pid, 0, {candidate(wid, {12})});
            finished[pid] = now();
        });
    }
    env.advance(2.0);
    // Two sweeps of 500 ms side by side; the third waits for a free slot.
    std::vector<double> times;
    for (const auto& [pid, at] : finished) times.push_back(at);
    // Which app gets a slot first does not matter, so only the sorted finishing times are
    // compared.
    std::sort(times.begin(), times.end());
    ASSERT_EQ(times.size(), 3u);
    // These are absolute uptimes, not differences, so the simulated clock must still stand at 0
    // when the sweeps start.
    EXPECT_DOUBLE_EQ(times[0], 0.5);
    EXPECT_DOUBLE_EQ(times[1], 0.5);
    EXPECT_DOUBLE_EQ(times[2], 1.0);
}

// --- Registration ---

TEST_F(SkyLightElementResolutionTest, RegistrationCachesEveryElementAndRegistersStandardWindows)
{
    sim.openWindow({.wid = 104, .pid = 501, .spaces = {12}, .subrole = QStringLiteral("AXDialog")});
    sim.openWindow({.wid = 105, .pid = 501, .spaces = {12}, .minimized = true, .subrole = QStringLiteral("AXDialog")});
    withTables([](SkyLightState& s) {
        // Plants a sweep failure and a raise failure for 102, to see that a successful
        // registration clears both.
        s.pidScanStates[501].failures[102] = {{{12}}, 2, 0};
        s.raiseFailures[{501, 102}] = {1, 0};
    });
    SkyLight::registerResolvedElements(501, 0, {{102, elementOf(102)}, {104, elementOf(104)}, {105, elementOf(105)}});

    EXPECT_TRUE(isRegistered(501, 102));
    EXPECT_FALSE(isRegistered(501, 104)) << "a dialog is cached, not registered";
    EXPECT_TRUE(isRegistered(501, 105)) << "minimized counts as standard";
    for (uint32_t wid : {102u, 104u, 105u}) EXPECT_TRUE(SkyLight::cachedElement(501, wid).has_value()) << wid;
    withTables([](SkyLightState& s) {
        EXPECT_EQ(s.pidScanStates[501].failures.count(102), 0u);
        EXPECT_EQ(s.raiseFailures.count({501, 102}), 0u);
    });

    // An outdated generation stores nothing.
    SkyLight::registerResolvedElements(501, 5, {{101, elementOf(101)}});
    // 5 lies ahead of the current generation 0: any mismatch is refused, not only an older number.
    EXPECT_FALSE(SkyLight::cachedElement(501, 101).has_value());
}

TEST_F(SkyLightElementResolutionTest, TheElementEvictedAsBadIsNeverTakenBackButAnotherHandleIs)
{
    const ax::Element bad = elementOf(102);
    SkyLight::evictBadElement(501, 102, bad);
    // Offers the evicted handle by both ways into the cache, first registration and then
    // cacheElement; each must refuse it.
    SkyLight::registerResolvedElements(501, 0, {{102, bad}});
    {
        std::lock_guard lock(SkyLight::lock());
        SkyLight::cacheElement(501, 102, bad);
    }
    EXPECT_FALSE(SkyLight::cachedElement(501, 102).has_value());
    EXPECT_TRUE(SkyLight::isEvictedBadElement(501, 102, bad));

    // Refusal goes by identity. A new handle for the same window is equal to the bad one, so
    // comparing with == would lock the window out for good.
    const ax::Element fresh = elementOf(102); // equal, not identical
    SkyLight::registerResolvedElements(501, 0, {{102, fresh}});
    EXPECT_TRUE(SkyLight::cachedElement(501, 102)->same(fresh));
    // Accepting another handle also drops the eviction record, so the old handle no longer counts
    // as evicted.
    EXPECT_FALSE(SkyLight::isEvictedBadElement(501, 102, bad));
}

TEST_F(SkyLightElementResolutionTest, CachingAKnownElementRegistersItAndForgetsItsResidueClock)
{
    withTables([](SkyLightState& s) { s.residueFirstSeen[501][104] = 1.0; });
    // Held to the end of the test, since both cacheElement and the direct use of state() below
    // need it.
    std::lock_guard lock(SkyLight::lock());
    // The handle belongs to 101, but the records are kept under the wid passed in.
    SkyLight::cacheElement(501, 104, elementOf(101));
    SkyLightState& s = SkyLight::state();
    EXPECT_EQ(s.registeredWindows[501].count(104), 1u);
    EXPECT_EQ(s.residueFirstSeen[501].count(104), 0u);
}

TEST_F(SkyLightElementResolutionTest, TheBadElementHandlerIsCalledOutsideTheLock)
{
    std::vector<std::pair<int32_t, uint32_t>> calls;
    SkyLight::setBadElementHandler([&](int32_t pid, uint32_t wid) {
        // A handler called with the lock held could not safely wait for other work that needs the
        // same lock.
        EXPECT_FALSE(SkyLight::lock().isHeldByCurrentThread());
        calls.emplace_back(pid, wid);
    });
    const ax::Element element = elementOf(101);
    {
        std::lock_guard lock(SkyLight::lock());
        SkyLight::cacheElement(501, 101, element);
    }
    // Called without the lock, unlike cacheElement above.
    SkyLight::evictBadElement(501, 101, element);
    EXPECT_THAT(calls, ElementsAre(std::pair<int32_t, uint32_t>{501, 101}));
    EXPECT_FALSE(SkyLight::cachedElement(501, 101).has_value());
}

// --- Resolve and repair ---

TEST_F(SkyLightElementResolutionTest, ResolveUsesTheCacheThenThePublishedWindowsThenTheBruteForce)
{
    useCostlyTokens();
    const ax::Element cached = elementOf(201);
    {
        std::lock_guard lock(SkyLight::lock());
        SkyLight::cacheElement(502, 201, cached);
    }
    // The identical handle comes back, which shows that the cache answered; a new lookup would
    // give one that is merely equal.
    EXPECT_TRUE(SkyLight::resolveElement(502, 201, 0)->same(cached));

    const ax::Element expected = elementOf(101);
    double before = now();
    EXPECT_EQ(SkyLight::resolveElement(501, 101, 0), expected);
    EXPECT_EQ(now(), before) << "published: no sweep";
    EXPECT_TRUE(isRegistered(501, 101));

    // 102 is on another Space and so not published, which leaves only the sweep. `before` is still
    // valid, as the call for 101 took no time.
    EXPECT_EQ(SkyLight::resolveElement(501, 102, 0), elementOf(102));
    EXPECT_GT(now(), before) << "other Space: swept";
    EXPECT_TRUE(isRegistered(501, 102));
    EXPECT_TRUE(SkyLight::cachedElement(501, 102).has_value());
}

TEST_F(SkyLightElementResolutionTest, ResolveGivesNoneWithoutASweepForAnotherProcesssOrAGoneWindow)
{
    useCostlyTokens();
    // The window server now names 502 as owner of 102. Ownership is checked before a sweep, so the
    // wrong process costs no time.
    sim.setWindowInfoOverride(102, ws::kCGWindowOwnerPID, Value(502));
    const double before = now();
    EXPECT_EQ(SkyLight::resolveElement(501, 102, 0), std::nullopt);
    EXPECT_EQ(SkyLight::resolveElement(501, 999, 0), std::nullopt);
    EXPECT_EQ(now(), before);
}

TEST_F(SkyLightElementResolutionTest, FreshResolveIgnoresTheCacheAndTheWindowList)
{
    useCostlyTokens();
    const ax::Element old = elementOf(102);
    {
        std::lock_guard lock(SkyLight::lock());
        SkyLight::cacheElement(501, 102, old);
    }
    // With no window list, a lookup that asks the window server about the window first could not
    // succeed.
    sim.faults().add({.service = "windowserver", .call = "copyWindowInfo", .answer = sim::FaultAnswer::none()});
    const std::optional<ax::Element> fresh = SkyLight::resolveFreshElement(501, 102, 0);
    ASSERT_TRUE(fresh.has_value());
    // Not the cached handle, yet equal to it: the element was looked up anew and then replaced the
    // old handle in the cache.
    EXPECT_FALSE(fresh->same(old));
    EXPECT_EQ(*fresh, old);
    EXPECT_TRUE(SkyLight::cachedElement(501, 102)->same(*fresh));
}

TEST_F(SkyLightElementResolutionTest, RepairRunsOnTheAppsQueueAndLogsWhyItFailed)
{
    useCostlyTokens();
    sim.recorder().setTraceReads(true);
    SkyLight::scheduleElementRepair(501, 102);
    EXPECT_FALSE(SkyLight::cachedElement(501, 102).has_value()) << "queued, not run inline";
    env.advance(1.0);
    EXPECT_TRUE(SkyLight::cachedElement(501, 102).has_value());
    for (const QString& queue : sim.recorder().queuesOf("ax", "createWithRemoteToken"))
        EXPECT_EQ(queue, QStringLiteral("com.vorn.skyLight.inventory.501"));
    sim.recorder().setTraceReads(false);

    SkyLight::scheduleElementRepair(501, 103);
    // Falls between scheduling and running. The repair carries the generation from when it was
    // scheduled, finds it changed and stops before storing anything.
    purge(501, 101);
    env.advance(1.0);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[SkyLight] repair 中止（代次已变）pid=501 wid=103")));
    EXPECT_FALSE(SkyLight::cachedElement(501, 103).has_value());

    // The two failures differ in stage. 999 is unknown to the window server and is turned down
    // before any sweep; 107 exists there as a surface, so it fails only after the sweep.
    SkyLight::scheduleElementRepair(501, 999);
    SkyLight::scheduleElementRepair(501, 107);
    env.advance(2.0);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[SkyLight] repair 失败 pid=501 wid=999 通道=bruteForce 原因=CGS查询不到该窗或pid不符")));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[SkyLight] repair 失败 pid=501 wid=107 通道=bruteForce 扫描未找到元素")));
}

// --- Special-Space verdict ---

TEST_F(SkyLightElementResolutionTest, SpecialSpaceVerdictKeepsStandardAndMinimizedWindowsAndRejectsOthers)
{
    // One window and what the verdict should make of it. An empty log means that no log line is
    // checked, not that none is written.
    struct Case {
        const char* name;
        sim::WindowSpec window;
        std::optional<sim::FaultAnswer> subroleAnswer;
        Liveness expected;
        bool staysRegistered;
        QString log;
    };
    // A subrole that was read and is wrong, empty or no string means dead. One that could not be
    // read means unknown and keeps the registration. A husk is unknown too, but loses its
    // registration.
    const Case cases[] = {
        {"standard", {.subrole = QStringLiteral("AXStandardWindow")}, {}, Liveness::alive, true, {}},
        {"minimized dialog", {.minimized = true, .subrole = QStringLiteral("AXDialog")}, {}, Liveness::alive, true, {}},
        {"dialog", {.subrole = QStringLiteral("AXDialog")}, {}, Liveness::dead, false,
         QStringLiteral("[SkyLight] 撤销真窗记名 pid=501 wid=%1 来源=specialSpaceWindowVerdict subrole rejected")},
        {"no subrole", {.subrole = QString()}, {}, Liveness::dead, false,
         QStringLiteral("[SkyLight] 撤销真窗记名 pid=501 wid=%1 来源=specialSpaceWindowVerdict subrole rejected")},
        {"subrole not a string", {}, sim::FaultAnswer::of(Value(4)), Liveness::dead, false, {}},
        {"subrole unreadable", {}, sim::FaultAnswer::ofStatus(ax::kAXErrorCannotComplete), Liveness::unknown, true, {}},
        {"husk", {.element = sim::ElementKind::husk}, {}, Liveness::unknown, false,
         QStringLiteral("[SkyLight] 检出僵尸空壳 wid=%1，清除 AX 缓存与真窗记名")},
    };
    uint32_t wid = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new id for each case keeps its fault, which is bound to the wid, and its records away
        // from the other cases.
        ++wid;
        sim::WindowSpec spec = c.window;
        spec.wid = wid;
        spec.pid = 501;
        spec.spaces = {13};
        sim.openWindow(spec);
        if (c.subroleAnswer)
            sim.faults().add({.service = "ax", .call = "copyAttribute", .detail = "AXSubrole", .wid = wid,
                              .answer = *c.subroleAnswer});
        {
            std::lock_guard lock(SkyLight::lock());
            // Caching directly registers even a dialog, which registerResolvedElements would not
            // do. Each case thus starts out registered, and a lost registration is the verdict's
            // doing.
            SkyLight::cacheElement(501, wid, elementOf(wid));
        }
        EXPECT_EQ(SkyLight::specialSpaceWindowVerdict(501, wid), c.expected);
        EXPECT_EQ(isRegistered(501, wid), c.staysRegistered);
        if (!c.log.isEmpty()) {
            EXPECT_TRUE(env.hasLog(c.log.arg(wid)));
        }
    }
    EXPECT_EQ(SkyLight::specialSpaceWindowVerdict(501, 999), Liveness::unknown) << "no cached element";
    // wid still holds the id of the last case, so the husk has to stay last in the table.
    EXPECT_FALSE(SkyLight::cachedElement(501, wid).has_value()) << "the husk's element is dropped";
    EXPECT_TRUE(env.hasLog(QStringLiteral(
        "[SkyLight] 撤销真窗记名 pid=501 wid=%1 来源=invalidateDeadWindow verifiedCachedElement 检出 0×0 空壳").arg(wid)));
}

// --- Cache maintenance ---

// Which of the layer's records exist for window (501, 101) and process 501.
struct Records {
    // The flags tell whether a record exists, not what it holds; inventoryGeneration is true for
    // any number. Values are set by position in the table of cases and in the snapshot, so a new
    // field must go in the same place in both, and into PrintTo.
    bool cached, evicted, raiseFailure, focusRecord, registered, failureRecord, cursorKept, absence, residue,
        zombieSeen, surfaceSeen, blacklisted, inventoryGeneration, refreshMark;
    uint64_t repairGeneration;
    bool operator==(const Records&) const = default;
};

// GoogleTest finds this by argument type and prints the fields by name when two records differ.
void PrintTo(const Records& r, std::ostream* os)
{
    *os << "cached=" << r.cached << " evicted=" << r.evicted << " raise=" << r.raiseFailure << " focus=" << r.focusRecord
        << " registered=" << r.registered << " failure=" << r.failureRecord << " cursorKept=" << r.cursorKept
        << " absence=" << r.absence << " residue=" << r.residue << " zombieSeen=" << r.zombieSeen
        << " surfaceSeen=" << r.surfaceSeen << " blacklisted=" << r.blacklisted
        << " inventoryGeneration=" << r.inventoryGeneration << " refreshMark=" << r.refreshMark
        << " repairGeneration=" << r.repairGeneration;
}

TEST_F(SkyLightElementResolutionTest, MaintenanceOperationsClearTheirTables)
{
    enum class Op { purge, revoke, invalidate, removeProcess };
    // Purge drops what resolving a window left behind but keeps its registration. Revoke drops the
    // registration with the absence, residue and zombie records, and keeps the element. Invalidate
    // drops the element, the registration and the failures, but keeps the cursor. Removing the
    // process clears every table and leaves only a raised repair generation, so that work begun
    // earlier cannot match.
    struct Case {
        Op op;
        Records expected;
    };
    //                                cach  evic  raise focus reg   fail  curs  abs   resid zomb  surf  black invG  mark  repairGen
    const Case cases[] = {
        {Op::purge,         {false, false, false, false, true,  false, false, true,  true,  true,  true,  true,  true,  false, 1}},
        {Op::revoke,        {true,  true,  true,  true,  false, true,  true,  false, false, false, true,  true,  true,  true,  0}},
        {Op::invalidate,    {false, true,  false, true,  false, false, true,  false, true,  true,  true,  true,  true,  true,  0}},
        {Op::removeProcess, {false, false, false, false, false, false, false, false, false, false, false, false, false, false, 1}},
    };
    const SkyLight::WindowKey key{501, 101};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.op));
        const ax::Element element = elementOf(101);
        withTables([&](SkyLightState& s) {
            // Start from empty tables.
            s.cachedElements.clear();
            s.evictedBadElements.clear();
            s.raiseFailures.clear();
            s.focusRecords.clear();
            s.registeredWindows.clear();
            s.pidScanStates.clear();
            s.repairGenerations.clear();
            s.inventoryGenerations.clear();
            s.inventoryRefreshMarks.clear();
            s.absenceStarts.clear();
            s.residueFirstSeen.clear();
            s.surfaceFirstSeen.clear();
            s.closeBlacklist.clear();
            s.zombieScanStates.clear();
            s.cachedElements[key] = element;
            // A handle of another window, so the eviction record does not name the element cached
            // for 101.
            s.evictedBadElements[key] = elementOf(102);
            s.raiseFailures[key] = {1, 0};
            s.focusRecords[key] = {0, false};
            s.registeredWindows[501] = {101};
            // Cursor 40 stands for "kept": a state that was dropped or made anew would not show
            // it.
            s.pidScanStates[501] = {40, {{101, {{{12}}, 1, 0}}}};
            s.absenceStarts[501][101] = 0;
            s.residueFirstSeen[501][101] = 0;
            s.zombieScanStates[501].seenWids = {101};
            s.zombieScanStates[501].deadWids = {101};
            s.surfaceFirstSeen[501][101] = 0;
            s.closeBlacklist[501] = {101};
            s.inventoryGenerations[501] = 3;
            s.inventoryRefreshMarks[501] = 0;
        });
        switch (c.op) {
        case Op::purge: purge(501, 101); break;
        case Op::revoke: SkyLight::revokeRegistration(501, 101, QStringLiteral("test")); break;
        case Op::invalidate: SkyLight::invalidateDeadWindow(501, 101, QStringLiteral("test")); break;
        case Op::removeProcess: SkyLight::removeCachedAXElements(501); break;
        }
        const Records records = withTables([&](SkyLightState& s) {
            auto scan = s.pidScanStates.find(501);
            auto zombie = s.zombieScanStates.find(501);
            // Each process entry is looked up before it is indexed, since indexing would create
            // the very entry whose absence is being checked.
            return Records{
                s.cachedElements.count(key) > 0,
                s.evictedBadElements.count(key) > 0,
                s.raiseFailures.count(key) > 0,
                s.focusRecords.count(key) > 0,
                s.registeredWindows.count(501) && s.registeredWindows[501].count(101),
                scan != s.pidScanStates.end() && scan->second.failures.count(101),
                scan != s.pidScanStates.end() && scan->second.cursor == 40,
                s.absenceStarts.count(501) && s.absenceStarts[501].count(101),
                s.residueFirstSeen.count(501) && s.residueFirstSeen[501].count(101),
                zombie != s.zombieScanStates.end() && zombie->second.seenWids.count(101) && zombie->second.deadWids.count(101),
                s.surfaceFirstSeen.count(501) > 0,
                s.closeBlacklist.count(501) > 0,
                s.inventoryGenerations.count(501) > 0,
                s.inventoryRefreshMarks.count(501) > 0,
                s.repairGenerations.count(501) ? s.repairGenerations[501] : 0,
            };
        });
        EXPECT_EQ(records, c.expected);
        if (c.op == Op::purge) {
            // Planted as 3. The flag in the record shows only that a number exists, so the raise
            // is checked here.
            EXPECT_EQ(withTables([](SkyLightState& s) { return s.inventoryGenerations[501]; }), 4u);
        }
    }
}

TEST_F(SkyLightElementResolutionTest, RemovalsLogOnlyWhatWasRegistered)
{
    SkyLight::revokeRegistration(501, 101, QStringLiteral("destroyed"));
    SkyLight::invalidateDeadWindow(501, 101, QStringLiteral("husk"));
    SkyLight::removeCachedAXElements(502);
    EXPECT_THAT(env.logLines().filter(QStringLiteral("撤销真窗记名")), IsEmpty());
    EXPECT_EQ(SkyLight::repairGeneration(502), 1u) << "raised all the same";

    // Given out of order, with 40 as an id that needs no window: the removals go by the table
    // alone.
    withTables([](SkyLightState& s) { s.registeredWindows[501] = {101, 40, 102}; });
    SkyLight::revokeRegistration(501, 101, QStringLiteral("destroyed"));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[SkyLight] 撤销真窗记名 pid=501 wid=101 来源=destroyed")));
    SkyLight::invalidateDeadWindow(501, 102, QStringLiteral("husk"));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[SkyLight] 撤销真窗记名 pid=501 wid=102 来源=invalidateDeadWindow husk")));
    // 101 and 102 were removed just above, so they are planted again. Removing the process names
    // all its windows in one line, in ascending order.
    withTables([](SkyLightState& s) { s.registeredWindows[501] = {101, 40, 102}; });
    SkyLight::removeCachedAXElements(501);
    EXPECT_TRUE(env.hasLog(
        QStringLiteral("[SkyLight] 撤销真窗记名 pid=501 wids=[40, 101, 102] 来源=removeCachedAXElements 全量清缓存")));
}

} // namespace
} // namespace velmor
