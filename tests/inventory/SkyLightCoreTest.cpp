/*
 * Checks the basics of the window-server layer: reading the Space layout, finding windows' Spaces
 * and tags, the queues used, and records that expire. Hand-made values test the readers, the
 * simulated desktop tests the queries and how many calls they cost, and clock steps test the
 * deadlines. The tables are shared under SkyLight::lock(). Some operations, such as
 * recordCloseAttempt, expect the caller to hold it, while others, such as repairGeneration, take
 * it themselves, so the tests scope their locks with care.
 */
#include "SkyLightTestWorld.h"

#include "platform/windowserver/WindowServer.h"

#include <gmock/gmock.h>

namespace velmor {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using platform::Value;
using platform::ValueArray;
using platform::ValueDict;
namespace ws = windowserver;

using SpaceMap = std::map<uint32_t, std::vector<uint64_t>>;

const QString kCGS = QStringLiteral("com.vorn.skyLight.cgs");

// The cast picks one integer type for Value, whichever type uint64_t stands for on the platform.
Value id64(uint64_t id) { return Value(static_cast<unsigned long long>(id)); }
// A none value leaves its key out, so a case can tell a missing entry from one of the wrong type.
Value space(Value id, Value type)
{
    ValueDict d;
    if (!id.isNone()) d.emplace(ws::kSpaceID64Key, id);
    if (!type.isNone()) d.emplace(ws::kSpaceTypeKey, type);
    return d;
}
// As in space(), none leaves the key out; a display can thus have Spaces but no current one.
Value display(Value current, Value spaces)
{
    ValueDict d;
    if (!current.isNone()) d.emplace(ws::kCurrentSpaceKey, current);
    if (!spaces.isNone()) d.emplace(ws::kSpacesKey, spaces);
    return d;
}

// Four displays whose dictionaries break the rules in every way the readers must survive.
Value awkwardDisplays()
{
    // On the first display one entry has no id, 14 has no type and 15 has text as its type. The
    // second has no current Space; the third has text both for the current id and for the list.
    // The fourth lists 11 again, in second place.
    return ValueArray{
        display(ValueDict{{ws::kSpaceID64Key, id64(11)}},
                ValueArray{space(id64(11), 0), space({}, 0), space(id64(13), 4), space(id64(14), {}),
                           space(id64(15), "0")}),
        display({}, ValueArray{space(id64(21), 0), space(id64(22), 0)}),
        display(ValueDict{{ws::kSpaceID64Key, "31"}}, "not a list"),
        display(ValueDict{{ws::kSpaceID64Key, id64(41)}}, ValueArray{space(id64(12), 0), space(id64(11), 0)}),
    };
}

class SkyLightCoreTest : public test::SkyLightTest {};

TEST_F(SkyLightCoreTest, DisplaySpaceReadersSkipWhatIsMissingOrMistyped)
{
    const Value displays = awkwardDisplays();
    // A missing or non-integer type counts as special; a full-screen Space is special.
    EXPECT_EQ(SkyLight::normalDesktopSpaces(displays), (std::set<uint64_t>{11, 12, 21, 22}));
    // Positions restart on every display; an entry without an id still takes its place; an id met
    // again keeps its later position.
    EXPECT_EQ(SkyLight::spaceIndexes(displays),
              (std::map<uint64_t, int64_t>{{11, 2}, {12, 1}, {13, 3}, {14, 4}, {15, 5}, {21, 1}, {22, 2}}));
    // Displays without a readable current Space add nothing.
    EXPECT_THAT(SkyLight::currentSpaceIDs(displays), ElementsAre(11, 41));

    for (const Value& notDisplays : {Value(), Value("x"), Value(ValueDict{})}) {
        EXPECT_THAT(SkyLight::normalDesktopSpaces(notDisplays), IsEmpty());
        EXPECT_THAT(SkyLight::spaceIndexes(notDisplays), IsEmpty());
        EXPECT_THAT(SkyLight::currentSpaceIDs(notDisplays), IsEmpty());
    }
}

TEST_F(SkyLightCoreTest, OnlyOnSpecialSpacesTellsUnknownMixedAndFullScreenWindows)
{
    const std::set<uint64_t> desktops{11, 12};
    const SpaceMap spaces{{1, {13}}, {2, {13, 11}}, {3, {}}, {4, {12}}};
    struct Case {
        uint32_t wid;
        std::optional<bool> expected;
    };
    // Window 3 has an empty list and 9 has no entry; both give nullopt, since unknown Spaces say
    // nothing about special ones. Window 2 is on 13 and 11, and the one desktop is enough for
    // false.
    for (const Case& c : {Case{1, true}, Case{2, false}, Case{3, std::nullopt}, Case{4, false}, Case{9, std::nullopt}}) {
        SCOPED_TRACE(c.wid);
        EXPECT_EQ(SkyLight::isOnlyOnSpecialSpaces(c.wid, desktops, spaces), c.expected);
    }
}

TEST_F(SkyLightCoreTest, SpacesOfManyWindowsComeFromOneCallWhenTheAnswerMatches)
{
    sim.recorder().setTraceReads(true);
    // 999 is asked for along with the rest but gets no entry, so a missing key means that no
    // Spaces are known.
    EXPECT_EQ(SkyLight::spacesByWindow({101, 102, 103, 999}), (SpaceMap{{101, {11}}, {102, {12}}, {103, {13}}}));
    EXPECT_EQ(callCount("windowserver", "copySpacesForWindows"), 1);
    EXPECT_THAT(SkyLight::spacesByWindow({}), IsEmpty());
    EXPECT_EQ(callCount("windowserver", "copySpacesForWindows"), 1) << "no call for no windows";

    // One window: its flat list is its answer.
    EXPECT_EQ(SkyLight::spacesByWindow({102}), (SpaceMap{{102, {12}}}));
    EXPECT_EQ(callCount("windowserver", "copySpacesForWindows"), 2);
}

TEST_F(SkyLightCoreTest, SpacesOfManyWindowsFallBackToOneCallEachWhenTheAnswerCannotBeMatched)
{
    struct Case {
        const char* name;
        sim::FaultAnswer answer;
    };
    // The flat answer has three entries for three windows, so the count alone would match; it is
    // refused because its entries are not lists. The short one has lists, but two for three
    // windows.
    const Case cases[] = {
        {"flat", sim::FaultAnswer::of(ValueArray{id64(11), id64(12), id64(13)})},
        {"short", sim::FaultAnswer::of(ValueArray{ValueArray{id64(11)}, ValueArray{id64(12)}})},
        {"missing", sim::FaultAnswer::none()},
        {"mistyped entry", sim::FaultAnswer::of(ValueArray{ValueArray{id64(11)}, ValueArray{"12"}, ValueArray{}})},
    };
    sim.recorder().setTraceReads(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.recorder().clear();
        // Used up by the first call, so the calls for single windows get the simulation's own
        // answers.
        sim.faults().add({.service = "windowserver", .call = "copySpacesForWindows", .answer = c.answer, .once = true});
        EXPECT_EQ(SkyLight::spacesByWindow({101, 102, 103}), (SpaceMap{{101, {11}}, {102, {12}}, {103, {13}}}));
        // One call with the unusable answer plus one for each of the three windows.
        EXPECT_EQ(callCount("windowserver", "copySpacesForWindows"), 4);
    }
    EXPECT_THAT(SkyLight::spacesForWindow(999), IsEmpty());
    EXPECT_THAT(SkyLight::spacesForWindow(101), ElementsAre(11));
}

TEST_F(SkyLightCoreTest, WindowTagsStepTheIteratorOncePerDistinctWindow)
{
    sim.minimize(101);
    // Minimizing 101 sets the ordered-out bit in its tags while 201 stays without it. 999 is no
    // window, so it has no entry rather than a zero.
    const auto tags = SkyLight::windowTags({101, 201, 999});
    ASSERT_EQ(tags.size(), 2u) << "unreported windows are absent";
    EXPECT_TRUE(tags.at(101) & ws::kWindowTagOrderedOut);
    EXPECT_FALSE(tags.at(201) & ws::kWindowTagOrderedOut);

    // A server that reports a window twice: asked for one window, one step (the first word);
    // asked for two, two steps (the later word wins).
    const ValueArray twice{ValueDict{{"wid", 101}, {"tags", 1}}, ValueDict{{"wid", 101}, {"tags", 2}}};
    sim.faults().add({.service = "windowserver", .call = "windowQuery", .answer = sim::FaultAnswer::of(twice)});
    EXPECT_EQ(SkyLight::windowTags({101, 101}), (std::map<uint32_t, uint64_t>{{101, 1}}));
    EXPECT_EQ(SkyLight::windowTags({101, 102}), (std::map<uint32_t, uint64_t>{{101, 2}}));
    EXPECT_THAT(SkyLight::windowTags({}), IsEmpty());
}

TEST_F(SkyLightCoreTest, CurrentSpacesFollowEachDisplayAndTheMainScreen)
{
    sim.addDisplay({.id = 2, .frame = {1440, 0, 1920, 1080}}).addSpace({.id = 21, .display = 2});
    EXPECT_THAT(SkyLight::currentSpaceIDs(), ElementsAre(11, 21));
    EXPECT_EQ(SkyLight::mainDisplayCurrentSpace(), 11u);
    // The switch changes the display that owns Space 12; Space 21 stays current on the other.
    sim.switchSpace(12);
    EXPECT_THAT(SkyLight::currentSpaceIDs(), ElementsAre(12, 21));
    EXPECT_EQ(SkyLight::mainDisplayCurrentSpace(), 12u);
    EXPECT_EQ(SkyLight::normalDesktopSpaces(), (std::set<uint64_t>{11, 12, 21}));
    EXPECT_EQ(SkyLight::spaceIndexes(), (std::map<uint64_t, int64_t>{{11, 1}, {12, 2}, {13, 3}, {21, 1}}));

    sim.removeDisplay(2).removeDisplay(1);
    EXPECT_EQ(SkyLight::mainDisplayCurrentSpace(), 0u) << "no main screen";
}

TEST_F(SkyLightCoreTest, SpecialSpaceVerdictOfTheWindowServerAndTheOnScreenSet)
{
    // Window 103 lives on full-screen Space 13 and 101 on a desktop. For 999 nothing is known,
    // which is kept apart from false.
    EXPECT_EQ(SkyLight::isSpecialSpaceWindow(103), true);
    EXPECT_EQ(SkyLight::isSpecialSpaceWindow(101), false);
    EXPECT_EQ(SkyLight::isSpecialSpaceWindow(999), std::nullopt);
    // 102 and 103 are on Spaces that are not showing, which leaves the windows of Space 11.
    EXPECT_EQ(SkyLight::onScreenWindowIDs(), (std::set<uint32_t>{101, 201}));
    sim.faults().add({.service = "windowserver", .call = "copyWindowInfo", .answer = sim::FaultAnswer::none(), .once = true});
    EXPECT_THAT(SkyLight::onScreenWindowIDs(), IsEmpty());
}

TEST_F(SkyLightCoreTest, PrivateCallsRunOnTheCGSQueueInlineWhenAlreadyOnIt)
{
    sim.recorder().setTraceReads(true);
    SkyLight::spacesForWindow(101);
    std::optional<bool> fromJob;
    std::vector<uint64_t> spacesFromJob;
    // This job already occupies the queue. Waiting there for a second job on the same queue would
    // never end, so the nested calls have to run in place.
    runOn(SkyLight::cgsQueue(), [&] {
        spacesFromJob = SkyLight::spacesForWindow(102);
        fromJob = SkyLight::isSpecialSpaceWindow(103); // nests the rule twice
    });
    EXPECT_THAT(spacesFromJob, ElementsAre(12));
    EXPECT_EQ(fromJob, true);
    for (const QString& queue : sim.recorder().queuesOf("windowserver", "copySpacesForWindows")) EXPECT_EQ(queue, kCGS);
    EXPECT_EQ(SkyLight::cgsQueue().label(), kCGS);
}

TEST_F(SkyLightCoreTest, EachProcessHasOneInventoryQueueAndAGenerationThatStartsAtZero)
{
    dispatch::Queue first, again, other;
    {
        // inventoryQueue is called with the lock held, whereas repairGeneration below takes it
        // itself, so this scope has to end first.
        std::lock_guard lock(SkyLight::lock());
        first = SkyLight::inventoryQueue(501);
        again = SkyLight::inventoryQueue(501);
        other = SkyLight::inventoryQueue(502);
    }
    EXPECT_TRUE(first == again);
    EXPECT_FALSE(first == other);
    EXPECT_EQ(first.label(), QStringLiteral("com.vorn.skyLight.inventory.501"));
    EXPECT_EQ(SkyLight::repairGeneration(501), 0u);
}

TEST_F(SkyLightCoreTest, GraceRecordsHoldUpToTheirDeadlines)
{
    // Hide protection covers registered windows, so 101 has to be in the table before it is
    // checked.
    withTables([](SkyLightState& s) { s.registeredWindows[501] = {101}; });
    SkyLight::markHidden(501);
    SkyLight::markUnhidden(502);
    {
        std::lock_guard lock(SkyLight::lock());
        SkyLight::recordCloseAttempt(501, 101);
    }
    struct Check {
        const char* name;
        std::function<bool()> holds;
        double deadline;
    };
    const Check checks[] = {
        {"unhide recovery", [] { return SkyLight::isInUnhideRecoveryGrace(502); }, 1.5},
        {"hide grace", [] { return SkyLight::isInHideGrace(501); }, 3.0},
        {"recent close attempt", [] { return SkyLight::hasRecentCloseAttempt(501, 101); }, 3.0},
        {"hide protection",
         [] {
             std::lock_guard lock(SkyLight::lock());
             return SkyLight::isHideProtected(501, 101);
         },
         12.0},
    };
    // All marked at the same instant: just before its deadline each holds, at its deadline not.
    double elapsed = 0;
    // For the step at 3.0: at 2.999 the hide grace and the close attempt still hold, at 3.0 they
    // do not. The unhide recovery ended at 1.5, and the hide protection holds at both moments
    // because it lasts until 12.
    for (double deadline : {1.5, 3.0, 12.0}) {
        // `elapsed` is the deadline before, so the steps are 1.499, 1.499 and 8.999 s, each
        // completed by the 0.001 s below.
        env.time.advanceClock(deadline - 0.001 - elapsed);
        for (const Check& c : checks) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.holds(), c.deadline >= deadline) << "just before " << deadline;
        }
        env.time.advanceClock(0.001);
        for (const Check& c : checks) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.holds(), c.deadline > deadline) << "at " << deadline;
        }
        elapsed = deadline;
    }

    // Never marked, or not registered: false.
    EXPECT_FALSE(SkyLight::isInHideGrace(777));
    EXPECT_FALSE(SkyLight::isInUnhideRecoveryGrace(777));
    EXPECT_FALSE(SkyLight::hasRecentCloseAttempt(777, 1));
    // The first mark ran out at 12 s. Marking again makes registration the one difference between
    // windows 101 and 102 below.
    SkyLight::markHidden(501);
    std::lock_guard lock(SkyLight::lock());
    EXPECT_FALSE(SkyLight::isHideProtected(501, 102)) << "not registered";
    EXPECT_TRUE(SkyLight::isHideProtected(501, 101));
}

TEST_F(SkyLightCoreTest, RecordingACloseAttemptDropsEntriesThreeSecondsOld)
{
    // A unique_lock can be released around each clock step and taken again for the next record,
    // which has to be made with the lock held.
    std::unique_lock lock(SkyLight::lock());
    SkyLight::recordCloseAttempt(501, 101);
    lock.unlock();
    env.time.advanceClock(1.0);
    lock.lock();
    SkyLight::recordCloseAttempt(501, 102);
    lock.unlock();
    env.time.advanceClock(2.0);
    lock.lock();
    SkyLight::recordCloseAttempt(502, 201); // 101 is exactly 3.0 s old now; 102 is 2.0 s old
    lock.unlock();
    withTables([](SkyLightState& s) {
        // The last record was for process 502, yet the old entry of 501 is gone, so the clean-up
        // covers other processes too. An age of exactly 3.0 s already counts as expired.
        EXPECT_EQ(s.closeAttempts.count({501, 101}), 0u);
        EXPECT_EQ(s.closeAttempts.count({501, 102}), 1u);
        EXPECT_EQ(s.closeAttempts.count({502, 201}), 1u);
    });
}

TEST_F(SkyLightCoreTest, LockMisuseIsReportedInsteadOfHanging)
{
    // Taking the lock while holding it would hang; an operation that expects it held takes it.
    {
        // repairGeneration takes the lock itself, so calling it here is the first kind of misuse.
        // It has to log the failed check and still answer.
        std::lock_guard lock(SkyLight::lock());
        EXPECT_EQ(SkyLight::repairGeneration(501), 0u);
    }
    EXPECT_TRUE(env.hasLog(QStringLiteral("isHeldByCurrentThread")));
    // Without clearing, the message from the first misuse would satisfy the next check.
    env.log.clear();
    // The opposite misuse: this expects the lock to be held and it is not. The report does not
    // stop the work, as the recorded attempt below shows.
    SkyLight::recordCloseAttempt(501, 101);
    EXPECT_TRUE(env.hasLog(QStringLiteral("isHeldByCurrentThread")));
    EXPECT_TRUE(SkyLight::hasRecentCloseAttempt(501, 101));
}

} // namespace
} // namespace velmor
