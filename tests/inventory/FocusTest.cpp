/*
 * Drives focus requests through a simulated desktop and checks what reaches the window server and
 * what the user ends up seeing. A test prepares windows, cached elements and injected faults,
 * calls SkyLight::focus, moves the simulated clock, then reads the recorder, the log and the
 * layer's tables. The focus call queues its work, so the effects show up after env.settle or
 * env.advance has run the sequence. The recorder, the log, the faults and the repeat window carry
 * over between the cases of a loop, so loops clear them or let time pass where counts depend on
 * it.
 */
#include "SkyLightTestWorld.h"

#include "platform/ax/Accessibility.h"
#include "platform/sim/SpaceFront.h"
#include "platform/windowserver/WindowServer.h"

#include <gmock/gmock.h>

#include <QtEndian>

namespace velmor {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace ws = windowserver;

// Focus requests on the layer's test desktop: Spaces 11 (current), 12 and full-screen 13; Mail (501)
// with 101 on 11 and 102 on 12, Notes (502) with 201 on 11. Notes is frontmost, so a focus of Mail's
// window from Space 11 has a front process to restore.
class FocusTest : public test::SkyLightTest {
protected:
    void SetUp() override
    {
        SkyLightTest::SetUp();
        // Notes has to be in front before a test asks for Mail. Settling here finishes that
        // activation, so it does not mix with the focus sequence under test.
        sim.activateApp(502);
        env.settle();
        // Bad elements are kept as {pid, wid} pairs in the order reported, so a test can count
        // evictions without looking into the tables.
        SkyLight::setBadElementHandler([this](int32_t pid, uint32_t wid) { badElements.push_back({pid, wid}); });
    }

    // A fresh handle of the window's element, as the switcher's card would hold it.
    ax::Element elementOf(uint32_t wid)
    {
        // The window must be open in the simulation, because its pid is read without a check. The
        // handle is built from the element id at the time of the call, so one made before
        // replaceElement goes stale and one made after it works.
        return *ax::createWithRemoteToken(ax::remoteToken(sim.window(wid)->pid, elementIdOf(wid)));
    }
    void cache(int32_t pid, uint32_t wid, const ax::Element& element)
    {
        // The lock is held for the write alone and released on return, so a test can call focus
        // right afterwards.
        std::lock_guard lock(SkyLight::lock());
        SkyLight::cacheElement(pid, wid, element);
    }
    void failRaises(uint32_t wid, int32_t status)
    {
        // Without `once` the fault stays in force for later raises of this window until the faults
        // are cleared, which lets a test build up several failures in a row.
        sim.faults().add({.service = "ax", .call = "performAction", .detail = "AXRaise", .wid = wid,
                          .answer = sim::FaultAnswer::ofStatus(status)});
    }

    std::vector<sim::CallRecord> calls(const QString& service, const QString& call) { return sim.recorder().calls(service, call); }
    std::vector<uint32_t> frontRequests()
    {
        // The ids come in the order the requests were sent since the recorder was last cleared, so
        // a repeated id means a second send.
        std::vector<uint32_t> wids;
        for (const auto& c : calls("windowserver", "setFrontProcessWithOptions")) wids.push_back(*c.arg("wid").asUInt32());
        return wids;
    }
    std::vector<uint64_t> pinnedSpaces(int32_t pid)
    {
        std::vector<uint64_t> spaces;
        // One cross-Space sequence uses this call for two processes: the target app on its Space
        // and the former front app on the origin. The pid tells the two apart.
        for (const auto& c : calls("windowserver", "spaceSetFrontPSN"))
            if (c.arg("pid").asInt32() == pid) spaces.push_back(*c.arg("space").asUInt64());
        return spaces;
    }
    int raisesOf(uint32_t wid)
    {
        int n = 0;
        // The comparison adds 0 or 1 for each write. The action's name is not looked at, so a
        // performAction of another kind on the window would count as well.
        for (const auto& c : sim.recorder().axWrites(wid)) n += c.call == QLatin1String("performAction");
        return n;
    }
    int logCount(const QString& text) { return int(env.log.matching(text).size()); }
    std::optional<SkyLight::RaiseFailure> raiseFailure(int32_t pid, uint32_t wid)
    {
        // The entry is copied out while the tables are held. Nullopt means that no failure is on
        // record, which differs from a record with a count of one.
        return withTables([&](SkyLightState& s) -> std::optional<SkyLight::RaiseFailure> {
            auto it = s.raiseFailures.find({pid, wid});
            return it == s.raiseFailures.end() ? std::nullopt : std::optional(it->second);
        });
    }
    sim::SpaceFront frontOf(uint64_t space)
    {
        for (const sim::SpaceFront& f : sim::spaceFronts(sim.world()))
            if (f.space == space) return f;
        // A Space that is not listed gives a default-constructed SpaceFront instead of an error.
        return {};
    }

    // Filled by the handler set in SetUp; a test that loops over cases has to clear it itself.
    std::vector<SkyLight::WindowKey> badElements;
};

// --- The request ---

TEST_F(FocusTest, RequestReturnsAtOnceAndSequencesRunOneAtATimeInOrder)
{
    // A true result means the request was accepted, not that the window is in front. No time
    // passes between these two calls, so both are waiting when the recorder is first read.
    EXPECT_TRUE(SkyLight::focus(102, 501, std::nullopt, false));
    EXPECT_TRUE(SkyLight::focus(201, 502, std::nullopt, false));
    EXPECT_THAT(frontRequests(), IsEmpty()) << "the caller never waits for the window server";

    env.advance(1.0); // 102 has no element yet: finding it on Space 12 takes a sweep
    // The first sequence is held up by its sweep, yet 201 does not overtake it: the second
    // sequence starts when the first has ended.
    EXPECT_THAT(frontRequests(), ElementsAre(102, 201));
    for (const QString& queue : sim.recorder().queuesOf("windowserver", "setFrontProcessWithOptions"))
        EXPECT_EQ(queue, QStringLiteral("com.vorn.skyLight.cgs"));
}

TEST_F(FocusTest, UnknownProcessIsRefusedWithNothingQueuedOrRecorded)
{
    // No process has pid 777, so the lookup of its serial number fails and the caller learns of it
    // from the result, before anything is queued.
    EXPECT_FALSE(SkyLight::focus(101, 777, std::nullopt, false));
    env.settle();
    EXPECT_TRUE(env.hasLog("[SkyLight] GetProcessForPID 失败 pid=777"));
    EXPECT_THAT(frontRequests(), IsEmpty());
    // A record left behind would make a later request for the same window look like a repeat.
    EXPECT_TRUE(withTables([](SkyLightState& s) { return s.focusRecords.empty(); }));
}

TEST_F(FocusTest, RepeatWithTheSameFlagWithinOneSecondIsSwallowed)
{
    ASSERT_TRUE(SkyLight::focus(101, 501, std::nullopt, false));
    env.advance(0.5);
    EXPECT_TRUE(SkyLight::focus(101, 501, std::nullopt, false));
    EXPECT_TRUE(env.hasLog("[SkyLight] 窗内重复聚焦 wid=101 unminimize=false，吞掉避免重启在途转换"));
    // The first request came at clock time 0.0, the swallowed one at 0.5. Had the record moved to
    // 0.5, the window would last until 1.5 and the request at 1.2 would be swallowed too.
    EXPECT_EQ(withTables([](SkyLightState& s) { return s.focusRecords.at({501, 101}).at; }), 0.0)
        << "a swallowed request keeps the first time";

    // 1.2 s after the first (0.7 s after the swallowed one) the same request runs again; the other
    // flag within that second is a different request and runs too.
    env.advance(0.7);
    EXPECT_TRUE(SkyLight::focus(101, 501, std::nullopt, false));
    env.advance(0.2);
    EXPECT_TRUE(SkyLight::focus(101, 501, std::nullopt, true));
    env.advance(0.5);
    // Four requests, three sequences: those at 0, 1.2 and 1.4 s ran, the one at 0.5 s did not.
    EXPECT_THAT(frontRequests(), ElementsAre(101, 101, 101));
    EXPECT_EQ(logCount("窗内重复聚焦"), 1);
}

TEST_F(FocusTest, CrossSpaceDecidesWhatIsPinnedAndWhoseFrontIsRestored)
{
    // 105 lives on Spaces 11 and 12; 11 is the origin.
    sim.openWindow({.wid = 105, .pid = 501, .title = QStringLiteral("Both"), .spaces = {11, 12}});
    env.settle();
    struct Case {
        const char* name;
        uint32_t wid;
        // Nullopt lets focus derive the answer from the window's Spaces and the current one. A
        // given value wins even against those Spaces: 102 lives on 12 alone, yet with false
        // nothing is pinned.
        std::optional<bool> crossSpace;
        // The Spaces where Mail gets pinned. Window 105 is on 11 and 12, and a cross-Space focus
        // from 11 pins the one that is not the origin.
        std::vector<uint64_t> pinned;
        bool restoresOrigin;
    };
    const Case cases[] = {
        {"on another Space, derived", 102, std::nullopt, {12}, true},
        {"on the origin, derived", 101, std::nullopt, {}, false},
        {"on both, said cross-Space", 105, true, {12}, true},
        {"on both, said not", 105, false, {}, false},
        {"on another Space, said not", 102, false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the calls of the case before, including those made while returning to Space 11 and
        // Notes.
        sim.recorder().clear();
        env.advance(2); // past the repeat window
        ASSERT_TRUE(SkyLight::focus(c.wid, 501, std::nullopt, false, c.crossSpace));
        env.advance(1.0);
        EXPECT_EQ(pinnedSpaces(501), c.pinned);
        // Notes was in front on the origin, so its pin on Space 11 is the restore. Without a
        // crossing there is nothing to restore.
        EXPECT_EQ(pinnedSpaces(502), c.restoresOrigin ? std::vector<uint64_t>{11} : std::vector<uint64_t>{});
        // A case can leave Space 12 current and Mail in front. The next one needs 11 as its origin
        // and Notes as the app to restore, or its expected pins would not apply.
        sim.switchSpace(11);
        sim.activateApp(502);
        env.settle();
    }
}

TEST_F(FocusTest, KeyWindowRecordHoldsExactlyItsSixFields)
{
    // Four different bytes in the id reveal the byte order: 0x01020304 has to appear as 04 03 02
    // 01 from offset 0x3C.
    const QByteArray record = SkyLight::keyWindowEventRecord(0x01020304);
    ASSERT_EQ(record.size(), 256);
    // Starting from zeros makes the untouched bytes part of the check, so a stray write anywhere
    // in the 256 bytes fails the comparison.
    QByteArray expected(256, '\0');
    expected[0x04] = char(0xF8);
    expected[0x08] = 0x01;
    for (int at : {0x20, 0x28}) qToLittleEndian<uint64_t>(0x41124F8000000000ULL, expected.data() + at);
    expected[0x3A] = 0x10;
    expected[0x3C] = 0x04, expected[0x3D] = 0x03, expected[0x3E] = 0x02, expected[0x3F] = 0x01;
    // Compared as hex text so that a failure can be read by offset: byte n stands at characters 2n
    // and 2n+1.
    EXPECT_EQ(record.toHex(), expected.toHex());
    double stamp = 0;
    // The eight bytes are copied into a double because a byte array gives no promise of alignment.
    // The same value stands at 0x28, which the comparison above covers.
    std::memcpy(&stamp, record.constData() + 0x20, sizeof stamp);
    EXPECT_EQ(stamp, 300000.0);

    SkyLight::focus(101, 501, std::nullopt, false);
    env.settle();
    const auto posted = calls("windowserver", "postEventRecordTo");
    ASSERT_EQ(posted.size(), 1u) << "one record per send";
    // Ties the bytes actually posted to the builder checked above, here for window 101; the
    // recorder holds them as hex text.
    EXPECT_EQ(posted[0].arg("bytes").asString(), QString::fromLatin1(SkyLight::keyWindowEventRecord(101).toHex()));
}

// --- What the user sees ---

TEST_F(FocusTest, WindowOnAnotherSpaceEndsUpFrontmostThereAndTheOriginKeepsItsFrontApp)
{
    ASSERT_TRUE(SkyLight::focus(102, 501, elementOf(102), false, true));
    env.advance(1.0);

    EXPECT_EQ(sim.currentSpace(), 12u);
    EXPECT_EQ(sim.frontmostPid(), 501);
    const sim::SpaceFront target = frontOf(12);
    EXPECT_EQ(target.wid, 102u);
    // Going back to Space 11 finds Notes in front, as the user left it.
    const sim::SpaceFront origin = frontOf(11);
    // Mail coming forward on Space 12 must not make it the front app of Space 11 as well; pinning
    // Notes on the origin prevents that.
    EXPECT_EQ(origin.frontPid, 502);
    EXPECT_EQ(origin.wid, 201u);
    EXPECT_TRUE(env.hasLog("[SkyLight] focus wid=102 crossSpace=true slps=0 raised=true hidden=false"));

    // A real switch back confirms the stored front: Notes comes forward, not Mail.
    sim.switchSpace(11);
    env.settle();
    EXPECT_EQ(sim.frontmostPid(), 502);
}

TEST_F(FocusTest, MinimizedWindowIsRestoredAndFrontmost)
{
    sim.minimize(101);
    env.settle();
    // The fourth argument asks for the window to be unminimized. crossSpace is false because 101
    // is on the current Space.
    ASSERT_TRUE(SkyLight::focus(101, 501, elementOf(101), true, false));
    env.settle();
    EXPECT_FALSE(sim.window(101)->minimized);
    EXPECT_EQ(frontOf(11).wid, 101u);
    EXPECT_EQ(sim.frontmostPid(), 501);
}

TEST_F(FocusTest, WithoutAnElementTheSameSpaceRepairsLaterAndAnotherSpaceResolvesFirst)
{
    struct Case {
        const char* name;
        uint32_t wid;
        bool crossSpace;
        // The second text stops after "耗时=" because a measured time follows it.
        const char* logged;
        bool raised;
    };
    const Case cases[] = {
        {"same Space", 101, false, "[SkyLight] raise 跳过：无 AX 元素 wid=101 crossSpace=false", false},
        {"another Space", 102, true, "[SkyLight] 跨Space聚焦前同步补到AX元素 wid=102 耗时=", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // On the current Space the sequence goes on without a raise and leaves the element to a
        // later repair. For another Space it looks for the element first, so the raise can still
        // happen in this request.
        ASSERT_TRUE(SkyLight::focus(c.wid, 501, std::nullopt, false, c.crossSpace));
        env.advance(1.0);
        EXPECT_TRUE(env.hasLog(c.logged));
        EXPECT_EQ(raisesOf(c.wid), c.raised ? 1 : 0);
        EXPECT_TRUE(SkyLight::cachedElement(501, c.wid).has_value()) << "resolved now or by the repair";
    }
}

TEST_F(FocusTest, ZeroSizedElementIsNeitherRaisedNorRepairedButTheAppStillComesForward)
{
    sim.openWindow({.wid = 104, .pid = 501, .spaces = {11}, .element = sim::ElementKind::husk});
    env.settle();
    // Notes is activated again after the window opened, so that Mail has to come forward from
    // behind.
    sim.activateApp(502);
    // The caller passes no element below, so the sequence meets the zero-sized one through the
    // cache.
    cache(501, 104, elementOf(104));
    // A repair would show up among attribute reads. Without tracing them, the empty result below
    // would prove nothing.
    sim.recorder().setTraceReads(true);

    ASSERT_TRUE(SkyLight::focus(104, 501, std::nullopt, false, false));
    env.advance(1.0);
    EXPECT_TRUE(env.hasLog("[SkyLight] 聚焦前检出僵尸空壳 wid=104，跳过 raise/repair"));
    // The zero-sized element takes a path of its own. Treated as a missing element it would log
    // this line and set off a repair.
    EXPECT_EQ(logCount("raise 跳过"), 0);
    EXPECT_EQ(raisesOf(104), 0);
    EXPECT_THAT(frontRequests(), ElementsAre(104));
    EXPECT_EQ(calls("windowserver", "postEventRecordTo").size(), 1u);
    EXPECT_THAT(sim.recorder().queuesOf("ax", "copyMultipleAttributes"), IsEmpty()) << "no repair";
    // The element has left the cache too, so the next request does not pick it up again.
    EXPECT_FALSE(SkyLight::cachedElement(501, 104).has_value());
}

// --- Raise failures ---

TEST_F(FocusTest, FailedRaisesKeepTheElementUntilThreeFailuresOverThreeAndAHalfSeconds)
{
    struct Case {
        const char* name;
        // True passes the handle with each request, false relies on the cached one. This alone
        // decides whether failures add up.
        bool bringsOwnElement;
        bool evicted;
    };
    for (const Case& c : {Case{"cached element", false, true}, Case{"caller's element each time", true, false}}) {
        SCOPED_TRACE(c.name);
        env.log.clear();
        badElements.clear();
        const ax::Element element = elementOf(101);
        cache(501, 101, element);
        failRaises(101, ax::kAXErrorCannotComplete);
        sim.recorder().setTraceReads(true);
        sim.recorder().clear();

        const double start = dispatch::uptime();
        // Each request lies past the previous one's repeat window.
        for (double at : {0.0, 1.05, 2.1, 3.6}) {
            // Turns the offset from `start` into the wait still left, so time spent settling the
            // earlier requests does not add up.
            env.advance(start + at - dispatch::uptime());
            ASSERT_TRUE(SkyLight::focus(101, 501, c.bringsOwnElement ? std::optional(element) : std::nullopt, false, false));
            env.settle();
        }
        const int kept = logCount("[SkyLight] raise 失败但保留 AX 元素 wid=101 crossSpace=false raiseErr=-25204，下次热键重试");
        const int evictions = logCount("[SkyLight] raise 连续失败超过阈值，驱逐坏 AX 元素 wid=101 crossSpace=false raiseErr=-25204，安排重解析");
        // With the cached element the failures at 0, 1.05 and 2.1 s are kept; the third reaches
        // the count, but 2.1 s is short of 3.5. The fourth, at 3.6 s, meets both limits and
        // evicts. With the caller's element all four are kept.
        EXPECT_EQ(kept, c.evicted ? 3 : 4);
        EXPECT_EQ(evictions, c.evicted ? 1 : 0);
        EXPECT_EQ(badElements.size(), c.evicted ? 1u : 0u);
        // The repair looks the window up again on Mail's inventory queue.
        EXPECT_EQ(sim.recorder().queuesOf("ax", "copyMultipleAttributes").size(), c.evicted ? 1u : 0u);
        if (!c.evicted) {
            // After four failures the count is 1 and the time is that of the last request: a
            // request that brings its own element starts the record afresh.
            EXPECT_EQ(raiseFailure(501, 101), (SkyLight::RaiseFailure{1, start + 3.6}));
        }

        // The fault has no end of its own and would add to the one the next case sets. The purge
        // below keeps this case's state for the window out of the next one.
        sim.faults().clear();
        {
            std::lock_guard lock(SkyLight::lock());
            SkyLight::purgeWindow(501, 101);
        }
        // The last request came at 3.6 s, so two more seconds put the next case's first request
        // outside its one-second repeat window.
        env.advance(2);
    }
}

TEST_F(FocusTest, EvictedElementFromTheCallerIsNotUsedAgain)
{
    const ax::Element bad = elementOf(101);
    // Evicting directly spares the test a series of failed raises. The caller still holds the
    // handle afterwards, as a card might.
    SkyLight::evictBadElement(501, 101, bad);
    // The clock has not moved, so the handler was called before the eviction returned.
    ASSERT_EQ(badElements.size(), 1u);

    ASSERT_TRUE(SkyLight::focus(101, 501, bad, false, false));
    env.advance(1.0);
    EXPECT_TRUE(env.hasLog("[SkyLight] 调用方传入已驱逐坏元素 wid=101，改用缓存/重解析元素"));
    EXPECT_TRUE(env.hasLog("[SkyLight] raise 跳过：无 AX 元素 wid=101 crossSpace=false"));
    // The caller's handle is refused and the cache has no other, so this request raises nothing;
    // the element found by the repair is there for the next one.
    EXPECT_EQ(raisesOf(101), 0);
    // The repair found a fresh element of the window.
    const std::optional<ax::Element> repaired = SkyLight::cachedElement(501, 101);
    ASSERT_TRUE(repaired.has_value());
    EXPECT_FALSE(repaired->same(bad));
}

TEST_F(FocusTest, InvalidElementIsRecoveredInTheSameSequenceOnlyOnTheCurrentSpace)
{
    struct Case {
        const char* name;
        uint32_t wid;
        bool crossSpace;
        bool recovered;
    };
    for (const Case& c : {Case{"current Space", 101, false, true}, Case{"another Space", 102, true, false}}) {
        SCOPED_TRACE(c.name);
        env.log.clear();
        // The handle has to be cached before the element is replaced. In the other order elementOf
        // would give the new element and the raise would succeed.
        cache(501, c.wid, elementOf(c.wid));
        sim.replaceElement(c.wid); // the cached handle now answers -25202
        env.settle();

        ASSERT_TRUE(SkyLight::focus(c.wid, 501, std::nullopt, false, c.crossSpace));
        env.settle();
        EXPECT_EQ(env.hasLog(QStringLiteral("[SkyLight] raise 失败但保留 AX 元素 wid=%1 crossSpace=%2 raiseErr=-25202")
                                 .arg(c.wid)
                                 .arg(c.crossSpace ? "true" : "false")),
                  true);
        EXPECT_EQ(env.hasLog(QStringLiteral("[SkyLight] 半死恢复成功 wid=%1，同 wid 重新枚举换 token 重 raise 成功，一次热键救回").arg(c.wid)),
                  c.recovered);
        // A recovery that raises the window clears its failure record. Without one the failure
        // stays and counts towards eviction.
        EXPECT_EQ(raiseFailure(501, c.wid).has_value(), !c.recovered);
        EXPECT_EQ(frontRequests().size(), 1u) << "the recovery repeats no front-process request";
        // The request count above covers the time since the last clear, so the next case needs an
        // empty recorder to find exactly one.
        sim.recorder().clear();
        env.advance(2);
    }
}

TEST_F(FocusTest, HalfDeadRecoveryWithoutAFreshElementOnlyLogs)
{
    cache(501, 101, elementOf(101));
    sim.replaceElement(101);
    // The replaced element makes the raise fail, and this fault makes Mail's attribute reads fail
    // as well, so the new enumeration yields nothing to raise.
    sim.faults().add({.service = "ax", .call = "copyMultipleAttributes", .pid = 501,
                      .answer = sim::FaultAnswer::ofStatus(ax::kAXErrorCannotComplete)});
    const double at = dispatch::uptime();
    ASSERT_TRUE(SkyLight::focus(101, 501, std::nullopt, false, false));
    env.settle();
    EXPECT_TRUE(env.hasLog("[SkyLight] 半死恢复：published 无同 wid 鲜元素 wid=101（红灯壳/未回屏），不重 raise，沿用 reopen"));
    // One failure, dated to the request: the recovery that found nothing does not count as a
    // second.
    EXPECT_EQ(raiseFailure(501, 101), (SkyLight::RaiseFailure{1, at}));
}

// --- Space arrival ---

TEST_F(FocusTest, LateAppGetsExactlyOneResendWhenTheSwitchLands)
{
    // The pin fails and Mail answers activation only after 2 s: when Space 12 shows at 0.3 s, Notes
    // is still in front.
    sim.setSpaceSwitchDelay(0.3);
    sim.setBehaviour(501, {.activate = sim::Honour::late, .lateDelay = 2.0});
    // If the pin worked, Mail could already be in front when Space 12 shows, and no resend would
    // be due.
    sim.faults().add({.service = "windowserver", .call = "spaceSetFrontPSN", .pid = 501,
                      .answer = sim::FaultAnswer::ofStatus(1000)});
    ASSERT_TRUE(SkyLight::focus(102, 501, elementOf(102), false, true));
    // At 0.29 s the switch is still under way and the first request stands alone. The next 0.01 s
    // lands it, and the resend follows at that moment.
    env.advance(0.29);
    EXPECT_THAT(frontRequests(), ElementsAre(102));
    env.advance(0.01);
    EXPECT_EQ(sim.currentSpace(), 12u);
    EXPECT_THAT(frontRequests(), ElementsAre(102, 102));
    EXPECT_TRUE(env.hasLog("[SkyLight] 钉目标 Space 前台失败 targetSpace=12 pid=501 status=1000"));
    EXPECT_TRUE(env.hasLog("[SkyLight] 跨Space落地补发 wid=102 pid=501 slps=0 raised=true"));
    // The resend posts the key-window record again together with the front request, hence two
    // records for two sends.
    EXPECT_EQ(calls("windowserver", "postEventRecordTo").size(), 2u);

    // Another change before the deadline, and the deadline itself, send nothing more.
    sim.switchSpace(11);
    sim.switchSpace(12);
    env.advance(1.0);
    EXPECT_THAT(frontRequests(), ElementsAre(102, 102));
}

TEST_F(FocusTest, SwitchThatNeverLandsEndsTheWatchAtItsDeadline)
{
    // A negative delay keeps the requested switch from landing at all.
    sim.setSpaceSwitchDelay(-1);
    ASSERT_TRUE(SkyLight::focus(102, 501, elementOf(102), false, true));
    // The watch lasts 0.8 s from the request, so it has just ended here.
    env.advance(0.8);
    // Notes in front while Space 12 appears is what would cause a resend during the watch, so the
    // unchanged request list shows that the watch is over.
    sim.activateApp(502);
    sim.switchSpace(12); // by the user, after the watch ended
    env.advance(1.0);
    EXPECT_THAT(frontRequests(), ElementsAre(102));
    EXPECT_EQ(logCount("跨Space落地补发"), 0);
}

TEST_F(FocusTest, TargetAlreadyInFrontOnArrivalKeepsTheWatchUntilTheDeadline)
{
    ASSERT_TRUE(SkyLight::focus(102, 501, elementOf(102), false, true));
    env.advance(0.5);
    EXPECT_EQ(sim.currentSpace(), 12u);
    EXPECT_THAT(frontRequests(), ElementsAre(102)) << "Mail came forward with the switch";

    // Notes takes the front before the deadline: the deadline's check still resends once.
    sim.activateApp(502);
    // 0.5 + 0.29 = 0.79 s is still inside the watch, and Notes taking the front does not trigger a
    // resend by itself. The next 0.01 s reaches 0.8 s, where the last check finds Notes and sends
    // again.
    env.advance(0.29);
    EXPECT_THAT(frontRequests(), ElementsAre(102));
    env.advance(0.01);
    EXPECT_THAT(frontRequests(), ElementsAre(102, 102));
    EXPECT_EQ(sim.frontmostPid(), 501);
    env.advance(1.0);
    EXPECT_EQ(logCount("跨Space落地补发 wid=102"), 1);
}

TEST_F(FocusTest, TargetGoneWhenTheSwitchLandsIsLoggedWithoutResend)
{
    sim.setBehaviour(501, {.activate = sim::Honour::late, .lateDelay = 2.0});
    sim.faults().add({.service = "windowserver", .call = "spaceSetFrontPSN", .pid = 501,
                      .answer = sim::FaultAnswer::ofStatus(1000)});
    // The request itself needs Mail's serial number, so the fault that withholds it is added after
    // focus has accepted. The resend looks the number up again and meets the fault.
    ASSERT_TRUE(SkyLight::focus(102, 501, elementOf(102), false, true));
    // From now on Mail's serial number can no longer be had.
    sim.faults().add({.service = "windowserver", .call = "getProcessForPID", .pid = 501,
                      .answer = sim::FaultAnswer::ofStatus(-600)});
    env.advance(1.0);
    EXPECT_TRUE(env.hasLog("[SkyLight] 跨Space落地补发失败：无此进程 pid=501"));
    EXPECT_THAT(frontRequests(), ElementsAre(102));
}

} // namespace
} // namespace velmor
