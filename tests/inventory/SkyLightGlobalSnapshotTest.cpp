/*
 * Checks the tables of the global window snapshot against a simulated window server whose contents
 * are known exactly. The fixture builds the scene, then the tests take snapshots, some after
 * planting a fault or a false entry, and read either the tables or the server calls the simulator
 * recorded. A failed full list means no snapshot, while a failed on-screen or display read empties
 * just the tables built from it. Later tests hold the one-window snapshot against the whole one
 * and check the queue the reads run on. Read tracing must be on before the calls a test inspects.
 */
#include "SkyLightTestWorld.h"

#include "inventory/OneWindowSnapshot.h"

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

// Queue name the recorder reports for reads made on SkyLight::cgsQueue(); the last test compares
// recorded names with it.
const QString kCGS = QStringLiteral("com.vorn.skyLight.cgs");

// Reduces a map to its ids, so a test can check which windows got an entry without spelling out
// tag bits or whole entries.
template <class Map>
std::set<typename Map::key_type> keys(const Map& map)
{
    std::set<typename Map::key_type> out;
    for (const auto& entry : map) out.insert(entry.first);
    return out;
}

// The test world plus a second display (Space 21 current, full-screen 22), a menu-layer surface of
// Notes and a minimized Mail window.
class SkyLightGlobalSnapshotTest : public test::SkyLightTest {
protected:
    void SetUp() override
    {
        SkyLightTest::SetUp();
        // Space 21 joins 11 among the visible Spaces. 22 is there to show that a full-screen Space
        // gets an index but is no normal desktop.
        sim.addDisplay({.id = 2, .frame = {1440, 0, 1920, 1080}})
            .addSpace({.id = 21, .display = 2})
            .addSpace({.id = 22, .display = 2, .type = sim::kSpaceFullScreen});
        // A window opened later lies nearer the front, so these lead the list as 104, 302, 301.
        // 302 sits on layer 25 to show that such a window is listed and grouped by app but gets no
        // Spaces or tags.
        sim.openWindow({.wid = 301, .pid = 502, .title = QStringLiteral("Side"), .spaces = {21}})
            .openWindow({.wid = 302, .pid = 502, .frame = {0, 0, 40, 22}, .spaces = {11}, .layer = 25})
            .openWindow({.wid = 104, .pid = 501, .title = QStringLiteral("Minimized"), .spaces = {11}, .minimized = true});
        env.settle();
    }

    std::optional<SkyLight::GlobalWindowSnapshot> snapshot() { return SkyLight::globalWindowSnapshotSync(); }
};

TEST_F(SkyLightGlobalSnapshotTest, OnePassAnswersWhereEveryWindowIsAndWhoseItIs)
{
    const auto snap = snapshot();
    ASSERT_TRUE(snap.has_value());

    std::vector<uint32_t> order;
    // The number is dereferenced unchecked, so this loop relies on a scene in which no entry lacks
    // one.
    for (const Value& entry : snap->allInfos) order.push_back(*entry[ws::kCGWindowNumber].asUInt32());
    EXPECT_THAT(order, ElementsAre(104, 302, 301, 201, 103, 102, 101)) << "front to back";
    EXPECT_EQ(keys(snap->infoByWid), (std::set<uint32_t>{101, 102, 103, 104, 201, 301, 302}));
    EXPECT_EQ(snap->infoByWid.at(301)[ws::kCGWindowName].asString(), QStringLiteral("Side"));

    // 102 and 103 lie on Spaces that are not current and 104 is minimized, which leaves four of
    // the seven. The layer plays no part here: 302 counts.
    EXPECT_EQ(snap->onScreenIDs, (std::set<uint32_t>{101, 201, 301, 302}));
    EXPECT_EQ(snap->visibleSpaces, (std::set<uint64_t>{11, 21}));
    EXPECT_EQ(snap->normalDesktopSpaces, (std::set<uint64_t>{11, 12, 21}));
    // Counting restarts at 1 on the second display and includes full-screen Spaces: 13 is third on
    // its display, 22 second on the other.
    EXPECT_EQ(snap->spaceIndexes, (std::map<uint64_t, int64_t>{{11, 1}, {12, 2}, {13, 3}, {21, 1}, {22, 2}}));

    // Spaces and tags only for layer-0 windows; the minimized one is ordered out.
    EXPECT_EQ(snap->spacesByWid, (std::map<uint32_t, std::vector<uint64_t>>{
                                     {101, {11}}, {102, {12}}, {103, {13}}, {104, {11}}, {201, {11}}, {301, {21}}}));
    EXPECT_EQ(keys(snap->tagsByWid), (std::set<uint32_t>{101, 102, 103, 104, 201, 301}));
    EXPECT_TRUE(snap->tagsByWid.at(104) & ws::kWindowTagOrderedOut);
    EXPECT_FALSE(snap->tagsByWid.at(102) & ws::kWindowTagOrderedOut) << "another Space is not ordered out";

    // 302 appears under its owner although it has no Spaces or tags, because grouping does not
    // look at the layer.
    EXPECT_EQ(snap->widsByPid, (std::map<int32_t, std::set<uint32_t>>{{501, {101, 102, 103, 104}},
                                                                        {502, {201, 301, 302}}}));

    // A build for one app reads only that app's entries, still front to back.
    auto numbers = [](const std::vector<Value>& entries) {
        std::vector<uint32_t> out;
        for (const Value& entry : entries) out.push_back(*entry[ws::kCGWindowNumber].asUInt32());
        return out;
    };
    EXPECT_THAT(numbers(snap->entriesOf(501)), ElementsAre(104, 103, 102, 101));
    EXPECT_THAT(numbers(snap->entriesOf(502)), ElementsAre(302, 301, 201));
    EXPECT_THAT(snap->entriesOf(999), IsEmpty());
    // The answer follows ascending window ids, unlike entriesOf: 301 lies in front of 101 in the
    // list, yet 101 comes first.
    EXPECT_THAT(numbers(snap->entriesOfWindows({301, 101, 7})), ElementsAre(101, 301)) << "any owner; unknown skipped";
}

TEST_F(SkyLightGlobalSnapshotTest, AbsentWhenTheFullListCannotBeRead)
{
    // Two ways to fail: no answer at all, and an array holding something other than a window
    // dictionary. Both count as an unreadable list rather than as a desktop without windows.
    for (const sim::FaultAnswer& answer : {sim::FaultAnswer::none(), sim::FaultAnswer::of(ValueArray{Value("x")})}) {
        sim.faults().add({.service = "windowserver", .call = "copyWindowInfo", .detail = "all", .answer = answer,
                          .once = true});
        EXPECT_FALSE(snapshot().has_value());
    }
    EXPECT_EQ(env.log.matching(QStringLiteral("[SkyLight] 全局快照 .optionAll 失败，回退逐 pid 旧路径")).size(), 2);
    // Both faults were planted with once, so they are used up and the next snapshot succeeds; a
    // failure leaves nothing behind.
    EXPECT_TRUE(snapshot().has_value());
}

TEST_F(SkyLightGlobalSnapshotTest, UnreadableOnScreenListOrDisplaySpacesLeaveTheRestFilled)
{
    // The detail limits the fault to the on-screen list, so the full list, which decides whether
    // there is a snapshot, is still read.
    sim.faults().add({.service = "windowserver", .call = "copyWindowInfo", .detail = "onScreenOnly",
                      .answer = sim::FaultAnswer::none(), .once = true});
    auto snap = snapshot();
    ASSERT_TRUE(snap.has_value());
    EXPECT_THAT(snap->onScreenIDs, IsEmpty());
    EXPECT_EQ(snap->visibleSpaces, (std::set<uint64_t>{11, 21}));

    // The earlier fault is spent by now, which is why the on-screen set is back to four windows
    // below while the three tables about Spaces as such are empty.
    sim.faults().add({.service = "windowserver", .call = "copyManagedDisplaySpaces",
                      .answer = sim::FaultAnswer::of(Value("not displays")), .once = true});
    snap = snapshot();
    ASSERT_TRUE(snap.has_value());
    EXPECT_THAT(snap->visibleSpaces, IsEmpty());
    EXPECT_THAT(snap->normalDesktopSpaces, IsEmpty());
    EXPECT_THAT(snap->spaceIndexes, IsEmpty());
    // Which Spaces a window is on comes from a separate query, so the six layer-0 windows keep
    // theirs even when the display layout is unreadable.
    EXPECT_EQ(snap->spacesByWid.size(), 6u);
    EXPECT_EQ(snap->tagsByWid.size(), 6u);
    EXPECT_EQ(snap->onScreenIDs.size(), 4u);
}

TEST_F(SkyLightGlobalSnapshotTest, EntriesWithoutANumberStayListedButAreNotIndexed)
{
    // A null number leaves nothing to key a window by, so the four tables keyed or filled by
    // window id stay empty while the raw list keeps its seven entries.
    for (uint32_t wid : {101u, 102u, 103u, 104u, 201u, 301u, 302u})
        sim.setWindowInfoOverride(wid, ws::kCGWindowNumber, Value());
    const auto snap = snapshot();
    ASSERT_TRUE(snap.has_value());
    EXPECT_EQ(snap->allInfos.size(), 7u);
    EXPECT_THAT(snap->infoByWid, IsEmpty());
    EXPECT_THAT(snap->widsByPid, IsEmpty());
    EXPECT_THAT(snap->spacesByWid, IsEmpty());
    EXPECT_THAT(snap->tagsByWid, IsEmpty());

    // An empty entry and mistyped values count as missing, entry by entry.
    sim.faults().add({.service = "windowserver", .call = "copyWindowInfo", .detail = "all",
                      .answer = sim::FaultAnswer::of(ValueArray{
                          ValueDict{},
                          ValueDict{{ws::kCGWindowNumber, 5}, {ws::kCGWindowOwnerPID, "501"}, {ws::kCGWindowLayer, 0}},
                          ValueDict{{ws::kCGWindowNumber, 6}, {ws::kCGWindowOwnerPID, 502}, {ws::kCGWindowLayer, 0.5}},
                          ValueDict{{ws::kCGWindowNumber, 7}, {ws::kCGWindowOwnerPID, 503}, {ws::kCGWindowName, "no layer"}},
                          ValueDict{{ws::kCGWindowLayer, 0}, {ws::kCGWindowOwnerPID, 504}},
                          ValueDict{{ws::kCGWindowAlpha, 1.0}, {ws::kCGWindowLayer, 0}, {ws::kCGWindowNumber, 8},
                                    {ws::kCGWindowOwnerPID, 505}, {QStringLiteral("zz"), 1}},
                      }),
                      .once = true});
    sim.recorder().setTraceReads(true);
    const auto odd = snapshot();
    ASSERT_TRUE(odd.has_value());
    EXPECT_EQ(odd->allInfos.size(), 6u);
    // The empty entry and the one owned by 504 carry no number, so four of the six entries are
    // indexed.
    EXPECT_EQ(keys(odd->infoByWid), (std::set<uint32_t>{5, 6, 7, 8}));
    // Window 5 is indexed but belongs to no app, because its owner is the text "501" and not an
    // integer; it is not converted.
    EXPECT_EQ(odd->widsByPid, (std::map<int32_t, std::set<uint32_t>>{{502, {6}}, {503, {7}}, {505, {8}}}));
    // Only the entries whose layer reads as the integer 0 are asked about.
    const auto queries = sim.recorder().calls("windowserver", "windowQuery");
    ASSERT_FALSE(queries.empty());
    // 6 has layer 0.5 and 7 has none, so both are skipped. 5 is asked about despite its unreadable
    // owner: number and layer are enough.
    EXPECT_EQ(queries.back().arg("wids"), Value(ValueArray{Value(5u), Value(8u)}));
}

TEST_F(SkyLightGlobalSnapshotTest, ADuplicateNumberKeepsTheLaterEntryAndIsAskedTwice)
{
    // From here two entries claim to be 102: the real one and, further back in the list, the one
    // of 101.
    sim.setWindowInfoOverride(101, ws::kCGWindowNumber, Value(102u)); // 101 lies behind 102
    sim.recorder().setTraceReads(true);
    const auto snap = snapshot();
    ASSERT_TRUE(snap.has_value());
    // "Inbox" is the title of 101, so the entry read last has overwritten the real 102.
    EXPECT_EQ(snap->infoByWid.at(102)[ws::kCGWindowName].asString(), QStringLiteral("Inbox"));
    const auto calls = sim.recorder().calls("windowserver", "copySpacesForWindows");
    ASSERT_FALSE(calls.empty());
    const ValueArray& asked = *calls.back().arg("wids").asArray();
    // The ids to ask about are gathered from the list entries without removing duplicates, so the
    // count is 2 and not 1.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), Value(102u)), 2);
}

// A window asked about alone (one that just appeared) reads as the whole snapshot reads it, asking
// the window server about that window only.
TEST_F(SkyLightGlobalSnapshotTest, OneWindowsSnapshotAnswersForItAsTheWholeOneDoes)
{
    // 103 and 105 are both closed with a surface left on screen and differ in listed: 103 still
    // answers when asked for alone, 105 does not.
    sim.launchApp({.pid = 503, .bundleId = QStringLiteral("com.example.hidden"), .name = QStringLiteral("Hidden")})
        .close(103, {.linger = sim::Linger::onScreen})
        .openWindow({.wid = 105, .pid = 501, .title = QStringLiteral("Gone"), .spaces = {11}})
        .close(105, {.linger = sim::Linger::onScreen, .listed = false})
        .openWindow({.wid = 401, .pid = 503, .title = QStringLiteral("Hidden app's"), .spaces = {11}});
    sim.hideApp(503);
    env.settle();
    struct Case {
        const char* what;
        uint32_t wid;
        bool answered;
    };
    const Case cases[] = {
        {"on screen", 101, true},
        {"on another Space", 102, true},
        {"minimized", 104, true},
        {"on the second display", 301, true},
        {"above the normal layer", 302, true},
        {"of a hidden app", 401, true},
        {"closed, its surface still shown", 103, true},
        {"closed, its surface no longer answering alone", 105, false},
        {"unknown", 999, false},
    };
    // One whole snapshot serves as the reference for all cases, which works because the loop
    // changes the recorder but not the desktop.
    const auto whole = snapshot();
    ASSERT_TRUE(whole.has_value());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing per case keeps the calls of the whole snapshot and of earlier cases out of the
        // check below.
        sim.recorder().clear();
        sim.recorder().setTraceReads(true);
        const auto one = oneWindowSnapshotSync(c.wid);
        ASSERT_EQ(one.has_value(), c.answered);
        for (const auto& call : sim.recorder().calls("windowserver", "copyWindowInfo")) {
            EXPECT_EQ(call.arg("option"), Value(uint32_t(ws::kCGWindowListOptionIncludingWindow)));
            EXPECT_EQ(call.arg("relativeTo"), Value(c.wid));
        }
        // Unanswered windows have been checked as far as they can be: for 999 the lookup below
        // would throw.
        if (!one) continue;
        const Value& entry = whole->infoByWid.at(c.wid);
        EXPECT_EQ(one->allInfos, std::vector<Value>{entry});
        EXPECT_EQ(keys(one->infoByWid), std::set<uint32_t>{c.wid});
        const int32_t pid = *entry[ws::kCGWindowOwnerPID].asInt32();
        EXPECT_EQ(one->widsByPid, (std::map<int32_t, std::set<uint32_t>>{{pid, {c.wid}}}));
        EXPECT_EQ(one->entriesOf(pid), std::vector<Value>{entry});
        EXPECT_EQ(one->onScreenIDs.contains(c.wid), whole->onScreenIDs.contains(c.wid));
        // Makes a missing entry comparable: 302 has no Spaces or tags in either snapshot, so both
        // sides give nullopt instead of at() throwing.
        auto at = [&](const auto& map) { return map.contains(c.wid) ? std::optional(map.at(c.wid)) : std::nullopt; };
        EXPECT_EQ(at(one->spacesByWid), at(whole->spacesByWid));
        EXPECT_EQ(at(one->tagsByWid), at(whole->tagsByWid));
        EXPECT_EQ(one->visibleSpaces, whole->visibleSpaces);
        EXPECT_EQ(one->normalDesktopSpaces, whole->normalDesktopSpaces);
        EXPECT_EQ(one->spaceIndexes, whole->spaceIndexes);
    }
}

TEST_F(SkyLightGlobalSnapshotTest, TakenOnTheCGSQueueAlsoFromAJobAlreadyThere)
{
    sim.recorder().setTraceReads(true);
    std::optional<SkyLight::GlobalWindowSnapshot> fromJob;
    // The call is made from a job already on the queue it needs. Waiting for a serial queue from
    // inside its own job would deadlock, so returning at all is part of what is tested.
    runOn(SkyLight::cgsQueue(), [&] { fromJob = SkyLight::globalWindowSnapshotSync(); });
    ASSERT_TRUE(fromJob.has_value());
    EXPECT_EQ(fromJob, snapshot());
    for (const QString& call : {QStringLiteral("copyWindowInfo"), QStringLiteral("copySpacesForWindows"),
                                QStringLiteral("windowQuery"), QStringLiteral("copyManagedDisplaySpaces")})
    {
        const QStringList queues = sim.recorder().queuesOf("windowserver", call);
        // Two snapshots were taken, one inside the job and one from the test, so each kind of read
        // must show up at least twice; this also keeps the next check from passing on an empty
        // list.
        EXPECT_GE(queues.size(), 2) << call.toStdString();
        EXPECT_EQ(queues.count(kCGS), queues.size()) << call.toStdString();
    }

    // Called elsewhere by mistake: reported, and taken on the queue all the same.
    EXPECT_TRUE(SkyLight::makeGlobalWindowSnapshot().has_value());
    EXPECT_TRUE(env.hasLog(QStringLiteral("cgsQueue().isCurrent()")));
}

} // namespace
} // namespace velmor
