/*
 * Checks how the layer judges whether a recorded window still exists, using a simulated desktop
 * whose time moves only as a test advances it. A test alters the desktop through sim, lets queued
 * work finish, asks for a verdict and compares both the result and the log line naming the rule
 * that decided. The verdicts keep per-window clocks in SkyLightState, so asking is itself a step:
 * a first call can start a clock, and a later one removes the window or drops the clock. Element
 * handles of windows about to close are taken beforehand, because the stale handle is part of the
 * evidence.
 */
#include "InventoryTestWorld.h"

#include <gmock/gmock.h>

namespace velmor {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using WidSet = std::set<uint32_t>;

// Ends right before the window id, so a test appends the id and the reason. Matching on it alone
// picks out the keep-or-remove lines of app 501 and leaves other verdicts' lines aside.
const QString kKeepLine = QStringLiteral("[SkyLight] 调和判据 pid=501 wid=");
// The tail logged for a surface the window server still lists without drawing it. A surface it
// does not list at all ends in "CGS未枚举" instead, which tells the residue rule from the absence
// rule.
const QString kOffScreen = QStringLiteral("layer=0 w=800.0 h=600.0 onscreen=false");

class SkyLightVerdictsTest : public test::InventoryTest {
protected:
    // 102 closed, leaving a surface the window server still lists but no longer draws nor lists
    // alone; its element answers -25202. Returns the stale handle.
    ax::Element leaveLoginResidue(uint32_t wid = 102)
    {
        const ax::Element element = elementOf(wid);
        // Still being enumerated keeps the surface clear of the absence rule, and being unlisted
        // on its own makes it a candidate for the residue rule. Both options are needed to reach
        // that rule.
        sim.close(wid, {.linger = sim::Linger::offScreen, .listed = false});
        env.settle();
        return element;
    }
};

// Sizes and durations print as the shortest text that reads back as the same double.
TEST(SkyLightDoubleTextTest, FixedWithOneDecimalBetweenTenThousandthAndTenQuadrillionElseExponent)
{
    // The pairs sit on both sides of each switch: 0.0001 and 1e15 stay fixed, while 0.00001 and
    // 1e16 take an exponent of at least two digits. 0.1 + 0.2 needs 17 significant digits, since a
    // shorter text would read back as a different double.
    const std::vector<std::pair<double, QString>> cases = {
        {800, "800.0"},     {0, "0.0"},       {0.5, "0.5"},     {-2.25, "-2.25"}, {0.0001, "0.0001"},
        {0.00001, "1e-05"}, {1e16, "1e+16"},  {1e15, "1000000000000000.0"},     {0.1 + 0.2, "0.30000000000000004"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(SkyLight::doubleText(value), text) << value;
}

// --- Keep or remove ---

TEST_F(SkyLightVerdictsTest, KeepVerdictDecidesEachMissingWindowByTheFirstMatchingRow)
{
    // 104 and 105 share the same kind of dead element and differ in that 105 is minimized. 105
    // stays only because the minimized row is tried before the one for dead elements.
    sim.openWindow({.wid = 104, .pid = 501, .spaces = {11}, .element = sim::ElementKind::husk})
        .openWindow({.wid = 105, .pid = 501, .spaces = {12}, .minimized = true, .element = sim::ElementKind::husk})
        .openWindow({.wid = 106, .pid = 501, .spaces = {12}});
    // A size read that cannot complete proves neither life nor death, so 106 gets liveness=unknown
    // and is kept.
    sim.faults().add({.service = "ax", .call = "copyAttribute", .detail = "AXSize", .wid = 106,
                      .answer = sim::FaultAnswer::ofStatus(ax::kAXErrorCannotComplete)});
    env.settle();

    // 109 was never opened and has no entry among the elements. It is still kept, because without
    // an element there is nothing to base a removal on.
    const WidSet keep = SkyLight::keepVerdicts(501, {102, 104, 105, 106, 109}, elementsOf({102, 104, 105, 106}));

    EXPECT_EQ(keep, (WidSet{102, 105, 106, 109}));
    // One line per window in ascending id order, each showing the single row that decided.
    EXPECT_THAT(logMatching(kKeepLine),
                ElementsAre(kKeepLine + "102 保留：liveness=alive " + kOffScreen,
                            kKeepLine + "104 移除：liveness=dead layer=0 w=800.0 h=600.0 onscreen=true",
                            kKeepLine + "105 保留：最小化窗 liveness=dead " + kOffScreen,
                            kKeepLine + "106 保留：liveness=unknown 保守保留 " + kOffScreen,
                            kKeepLine + "109 保留：缓存无元素"));
}

// The first verdict that misses the window starts its clock in absenceStarts, and later verdicts
// measure against it. The limit is inclusive: 4.9 s keeps the window, 5.0 s removes it.
TEST_F(SkyLightVerdictsTest, WindowAbsentFromTheWindowServerIsRemovedAfterFiveSeconds)
{
    const ax::Element stale = elementOf(102);
    sim.close(102);
    env.settle();
    const double start = now();

    EXPECT_EQ(SkyLight::keepVerdicts(501, {102}, {{102, stale}}), WidSet{102});
    EXPECT_TRUE(env.hasLog(kKeepLine + "102 保留：liveness=unknown 保守保留 CGS未枚举"));
    advanceTo(start, 4.9);
    EXPECT_EQ(SkyLight::keepVerdicts(501, {102}, {{102, stale}}), WidSet{102});

    advanceTo(start, 5.0);
    EXPECT_THAT(SkyLight::keepVerdicts(501, {102}, {{102, stale}}), IsEmpty());
    // The first two matches are the keep lines of the calls at 0 and 4.9 s. Skipping them leaves
    // what the last call logged: the zombie judgement, then the removal that follows from it.
    EXPECT_THAT(logMatching(QStringLiteral("wid=102")).mid(2),
                ElementsAre("[SkyLight] 僵尸判据 pid=501 wid=102 判定：CGS 持续缺席 5.0s",
                            kKeepLine + "102 移除：僵尸 CGS 持续缺席 CGS未枚举"));
}

TEST_F(SkyLightVerdictsTest, MinimizedOrLiveGeometryNeverStartsTheAbsenceClock)
{
    sim.openWindow({.wid = 105, .pid = 501, .spaces = {12}, .minimized = true});
    // With nothing enumerated, both windows count as absent, so what spares them has to come from
    // their elements.
    emptyWindowList();
    env.settle();
    const SkyLight::ElementMap elements = elementsOf({101, 105});

    EXPECT_EQ(SkyLight::keepVerdicts(501, {101, 105}, elements), (WidSet{101, 105}));
    // 6.0 s is past the 5 s limit, so a clock started by the first call would have both windows
    // removed by the second.
    env.advance(6.0);
    EXPECT_EQ(SkyLight::keepVerdicts(501, {101, 105}, elements), (WidSet{101, 105}));
    EXPECT_FALSE(clockOf(&SkyLightState::absenceStarts, 501, 101));
    EXPECT_FALSE(clockOf(&SkyLightState::absenceStarts, 501, 105));
    EXPECT_TRUE(env.hasLog(kKeepLine + "105 保留：最小化窗 liveness=alive CGS未枚举"));
}

TEST_F(SkyLightVerdictsTest, LoginResidueIsRemovedAndBlacklistedAfterTwentySecondsUnlisted)
{
    const ax::Element stale = leaveLoginResidue();
    const double start = now();

    EXPECT_EQ(SkyLight::keepVerdicts(501, {102}, {{102, stale}}), WidSet{102});
    EXPECT_TRUE(env.hasLog(kKeepLine + "102 保留：liveness=unknown 保守保留 " + kOffScreen));
    advanceTo(start, 19.9);
    EXPECT_EQ(SkyLight::keepVerdicts(501, {102}, {{102, stale}}), WidSet{102});
    EXPECT_FALSE(isBlacklisted(501, 102));

    advanceTo(start, 20.0);
    EXPECT_THAT(SkyLight::keepVerdicts(501, {102}, {{102, stale}}), IsEmpty());
    EXPECT_TRUE(env.hasLog(kKeepLine + "102 移除：登录残留 ordered-out 持续-25202 且另有在屏活窗 " + kOffScreen));
    EXPECT_TRUE(isBlacklisted(501, 102));
    // The removal takes the clock with it, so a later window with this id would not inherit an
    // expired one.
    EXPECT_FALSE(clockOf(&SkyLightState::residueFirstSeen, 501, 102));
}

TEST_F(SkyLightVerdictsTest, LoginResidueListedAgainStartsItsClockAfresh)
{
    const ax::Element stale = leaveLoginResidue();
    SkyLight::keepVerdicts(501, {102}, {{102, stale}});
    env.advance(10.0);
    // Listed for one query only: the verdict on the next line sees the window and drops the clock,
    // and the one after it finds the residue again.
    listAloneOnce(102);
    EXPECT_EQ(SkyLight::keepVerdicts(501, {102}, {{102, stale}}), WidSet{102});
    EXPECT_FALSE(clockOf(&SkyLightState::residueFirstSeen, 501, 102));

    const double restart = now();
    SkyLight::keepVerdicts(501, {102}, {{102, stale}});
    // If the first clock had survived, it would stand at 29.9 s here and the window would be gone.
    advanceTo(restart, 19.9);
    EXPECT_EQ(SkyLight::keepVerdicts(501, {102}, {{102, stale}}), WidSet{102});
    advanceTo(restart, 20.0);
    EXPECT_THAT(SkyLight::keepVerdicts(501, {102}, {{102, stale}}), IsEmpty());
}

// A running residue clock is dropped when the app has no other live window on screen, or while it
// recovers from being re-shown: the window then is no login residue.
TEST_F(SkyLightVerdictsTest, ResidueThatBecomesTheOnlyWindowStaysAndLosesItsClock)
{
    const ax::Element stale = leaveLoginResidue();
    SkyLight::keepVerdicts(501, {102}, {{102, stale}});
    ASSERT_TRUE(clockOf(&SkyLightState::residueFirstSeen, 501, 102));

    // 101 was the app's only other window on the current Space. 103 lies on Space 13 and 201
    // belongs to another app, so neither can stand in for it.
    sim.close(101);
    env.advance(25.0);
    EXPECT_EQ(SkyLight::keepVerdicts(501, {102}, {{102, stale}}), WidSet{102});
    EXPECT_FALSE(clockOf(&SkyLightState::residueFirstSeen, 501, 102));
}

TEST_F(SkyLightVerdictsTest, ResidueWithinUnhideRecoveryGraceStaysAndLosesItsClock)
{
    const ax::Element stale = leaveLoginResidue();
    SkyLight::keepVerdicts(501, {102}, {{102, stale}});
    env.advance(25.0);
    // Marked after the wait, so the residue clock has run 25 s, past its limit of 20 s, while the
    // recovery grace has only begun. The grace has to win over the expired clock.
    SkyLight::markUnhidden(501);
    EXPECT_EQ(SkyLight::keepVerdicts(501, {102}, {{102, stale}}), WidSet{102});
    EXPECT_FALSE(clockOf(&SkyLightState::residueFirstSeen, 501, 102));
}

// --- Zombies the accessibility list still shows ---

TEST_F(SkyLightVerdictsTest, ZombieCheckClocksOnlyAbsentWindowsWithDeadOrUnreadableGeometry)
{
    const ax::Element stale = elementOf(102);
    sim.close(102);
    // Makes 101 absent as well, so its exemption can only come from its live geometry.
    emptyWindowList();
    env.settle();
    const SkyLight::ElementMap elements{{101, elementOf(101)}, {102, stale}};
    const double start = now();

    EXPECT_THAT(SkyLight::zombieWindows(501, {101, 102, 109}, elements), IsEmpty());
    EXPECT_TRUE(env.hasLog("[SkyLight] 僵尸判据 pid=501 wid=101 豁免：最小化或 AX 几何存活"));
    advanceTo(start, 5.0);
    // The first call returned nothing because it merely started the clock of 102. Five seconds
    // later that clock is due, while 101 and 109 never got one.
    EXPECT_EQ(SkyLight::zombieWindows(501, {101, 102, 109}, elements), WidSet{102});
    EXPECT_TRUE(env.hasLog("[SkyLight] 僵尸判据 pid=501 wid=102 判定：CGS 持续缺席 5.0s"));
    EXPECT_FALSE(clockOf(&SkyLightState::absenceStarts, 501, 109)) << "a window without element is left alone";
}

// --- Death after a close ---

TEST_F(SkyLightVerdictsTest, CloseDeathOfMinimizedHuskAbsentAndListedWindows)
{
    // The last argument of closeDeathVerdict tells that the window is missing from a fresh
    // enumeration. It is true for 105 and 101, which are spared all the same, and false for 104
    // and 102, which die on a dead element and on absence from the window server.
    sim.openWindow({.wid = 104, .pid = 501, .spaces = {11}, .element = sim::ElementKind::husk})
        .openWindow({.wid = 105, .pid = 501, .spaces = {12}, .minimized = true, .element = sim::ElementKind::husk});
    const ax::Element closed = elementOf(102);
    sim.close(102);
    env.settle();

    EXPECT_FALSE(SkyLight::closeDeathVerdict(elementOf(105), 501, 105, true)) << "minimized";
    EXPECT_TRUE(SkyLight::closeDeathVerdict(elementOf(104), 501, 104, false));
    EXPECT_TRUE(env.hasLog("[SkyLight] 关窗即时判死 pid=501 wid=104：liveness=dead"));
    EXPECT_TRUE(SkyLight::closeDeathVerdict(closed, 501, 102, false));
    EXPECT_TRUE(env.hasLog("[SkyLight] 关窗即时判死 pid=501 wid=102：CGS 缺席且 liveness=unknown"));
    EXPECT_FALSE(SkyLight::closeDeathVerdict(elementOf(101), 501, 101, true)) << "alive";

    // The element-less form asks only the window server.
    EXPECT_TRUE(SkyLight::closeDeathVerdict(501, 102));
    EXPECT_FALSE(SkyLight::closeDeathVerdict(501, 101));
}

TEST_F(SkyLightVerdictsTest, CloseDeathOfStaleTokenMissingFromFreshListFollowsCloseAndHideRecords)
{
    // The window stays open while its element answers -25202, so absence from the window server
    // cannot settle the case. That leaves the fresh list and the close and hide records to decide.
    sim.openWindow({.wid = 104, .pid = 501, .spaces = {12}, .element = sim::ElementKind::stale});
    env.settle();
    const ax::Element stale = elementOf(104);
    auto verdict = [&] { return SkyLight::closeDeathVerdict(stale, 501, 104, true); };
    const QString died = QStringLiteral("[SkyLight] 关窗即时判死 pid=501 wid=104");
    const QString spared = QStringLiteral("[SkyLight] 关窗判死放行(未死) pid=501 wid=104");
    const QString plainDeath = died + "：鲜枚举缺席且旧 token 确证失效 liveness=unknown sizeErr=-25202";
    const QString hideExempt = spared + "：鲜枚举缺席但命中 hide 豁免 liveness=unknown";

    EXPECT_FALSE(SkyLight::closeDeathVerdict(stale, 501, 104, false)) << "still in the fresh list";

    // One row of a running story: change is applied to whatever the rows before it left behind,
    // and line is the one log line the verdict may write.
    struct Step {
        const char* name;
        std::function<void()> change;
        bool died;
        QString line;
    };
    // The order of the rows matters, as times add up. markHidden still exempts the registered
    // window after 3.0 s, but no longer after 9.0 s more, 12.0 s in all. In the last row the
    // verdict stays the same and only its reason changes, because a close attempt 3.0 s old no
    // longer counts.
    const Step steps[] = {
        {"no record", [] {}, true, plainDeath},
        {"hide grace", [] { SkyLight::markHidden(501); }, false, hideExempt},
        {"hide protection of a registered window", [&] {
             registerWindow(501, 104);
             env.advance(3.0);
         }, false, hideExempt},
        {"protection over", [&] { env.advance(9.0); }, true, plainDeath},
        {"unhide grace", [] { SkyLight::markUnhidden(501); }, false, hideExempt},
        {"unhide grace over", [&] { env.advance(1.5); }, true, plainDeath},
        {"hidden app", [&] { sim.hideApp(501); }, false, hideExempt},
        {"close attempt while hidden", [&] {
             // The attempt is recorded with the layer's lock held. It does not yet overrule the
             // hidden state, but it changes the reason logged for sparing the window.
             withTables([](SkyLightState&) { SkyLight::recordCloseAttempt(501, 104); });
         }, false, spared + "：回屏关窗但 app 仍隐藏 liveness=unknown"},
        {"close attempt, app shown", [&] { sim.unhideApp(501); }, true,
         died + "：回屏主动关窗，鲜枚举缺席且旧 token 确证失效 liveness=unknown sizeErr=-25202"},
        {"close attempt 3.0 s old", [&] { env.advance(3.0); }, true, plainDeath},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        env.settle();
        // Cleared after the change has settled, so the log holds only what the verdict itself
        // writes.
        env.log.clear();
        EXPECT_EQ(verdict(), step.died);
        EXPECT_THAT(env.logLines(), ElementsAre(step.line));
    }
}

// --- The close blacklist ---

TEST_F(SkyLightVerdictsTest, BlacklistReleaseWithLiveOrDeadGeometryIsDecidedAtOnce)
{
    // Shared by the three calls below: none of them may take the path that answers later through
    // the callback.
    bool deferred = false;
    EXPECT_TRUE(SkyLight::releaseBlacklistedWindow(501, 101, elementOf(101), [&] { deferred = true; }))
        << "not blacklisted";
    EXPECT_THAT(env.logLines(), IsEmpty());

    SkyLight::blacklistWindow(501, 101);
    // Plants an absence clock, to show that a release with proof of life clears it along with the
    // blacklist entry.
    withTables([](SkyLightState& s) { s.absenceStarts[501][101] = 0; });
    EXPECT_TRUE(SkyLight::releaseBlacklistedWindow(501, 101, elementOf(101), [&] { deferred = true; }));
    EXPECT_FALSE(isBlacklisted(501, 101));
    EXPECT_FALSE(clockOf(&SkyLightState::absenceStarts, 501, 101));
    EXPECT_TRUE(env.hasLog("[SkyLight] 主动关窗拉黑解除（确证存活）pid=501 wid=101"));

    // The husk's size read succeeds (sizeErr=0) yet its geometry is dead, so the release is
    // refused without looking for a fresh element.
    sim.openWindow({.wid = 104, .pid = 501, .spaces = {11}, .element = sim::ElementKind::husk});
    SkyLight::blacklistWindow(501, 104);
    EXPECT_FALSE(SkyLight::releaseBlacklistedWindow(501, 104, elementOf(104), [&] { deferred = true; }));
    EXPECT_TRUE(env.hasLog("[SkyLight] 拉黑解除驳回 pid=501 wid=104：liveness=dead sizeErr=0 证据不足"));
    // A deferred callback would run from a queue, so the flag proves something only once the
    // queues are empty.
    env.settle();
    EXPECT_TRUE(isBlacklisted(501, 104));
    EXPECT_FALSE(deferred);
}

TEST_F(SkyLightVerdictsTest, BlacklistReleaseBehindStaleTokenWaitsForAFreshElementOnMain)
{
    // Taken before the element is replaced, so the window lives on while this handle answers
    // -25202.
    const ax::Element old = elementOf(101);
    sim.replaceElement(101);
    SkyLight::blacklistWindow(501, 101);
    bool released = false;
    bool onMain = false;
    // False here means "not yet", while for the dead shell below it is final. The return value
    // does not tell them apart, so a caller has to wait for the callback.
    EXPECT_FALSE(SkyLight::releaseBlacklistedWindow(501, 101, old, [&] {
        released = true;
        onMain = dispatch::isMainThread();
    }));
    EXPECT_FALSE(released) << "never before the fresh enumeration";
    env.settle();
    EXPECT_TRUE(released);
    EXPECT_TRUE(onMain);
    EXPECT_FALSE(isBlacklisted(501, 101));
    EXPECT_TRUE((*SkyLight::cachedElement(501, 101) == elementOf(101))) << "the fresh element is cached";
    EXPECT_THAT(env.logLines(),
                ElementsAre("[SkyLight] 拉黑解除前换鲜元素 pid=501 wid=101：-25202 token 脱节，重枚举确证存活",
                            "[SkyLight] 主动关窗拉黑解除（确证存活）pid=501 wid=101"));

    // A dead shell: no fresh element, so it stays and the callback never comes.
    const ax::Element gone = leaveLoginResidue(102);
    SkyLight::blacklistWindow(501, 102);
    bool shellReleased = false;
    EXPECT_FALSE(SkyLight::releaseBlacklistedWindow(501, 102, gone, [&] { shellReleased = true; }));
    env.settle();
    EXPECT_FALSE(shellReleased);
    EXPECT_TRUE(isBlacklisted(501, 102));
    EXPECT_TRUE(env.hasLog("[SkyLight] 拉黑解除驳回 pid=501 wid=102：sizeErr=-25202 且同 wid 无鲜元素（真死壳）"));
}

// --- Surfaces the switcher hides ---

TEST_F(SkyLightVerdictsTest, AbsentSurfaceIsHiddenAtOnceWithUnhealthyGeometryElseAfterThreeSeconds)
{
    // The husk has unhealthy geometry and is hidden by the first call. The other absent windows
    // only have their clocks started by it.
    sim.openWindow({.wid = 104, .pid = 501, .spaces = {11}, .element = sim::ElementKind::husk});
    env.settle();
    const SkyLight::ElementMap elements = elementsOf({101, 102, 104});
    const WidSet present{103};
    const WidSet windows{101, 102, 103, 104, 109};
    const double start = now();

    EXPECT_EQ(SkyLight::surfaceAbsentHideSet(present, 501, windows, elements), WidSet{104});
    EXPECT_THAT(env.logLines(), ElementsAre("[SkyLight] surface 缺席且 AX 几何不健康，立即隐藏 wid=104"));
    advanceTo(start, 2.9);
    EXPECT_EQ(SkyLight::surfaceAbsentHideSet(present, 501, windows, elements), WidSet{104});
    advanceTo(start, 3.0);
    // 109 has no element and is hidden after the same 3.0 s as the healthy windows, although the
    // zombie check never clocks such a window. 103 stays out because it is in the present set.
    EXPECT_EQ(SkyLight::surfaceAbsentHideSet(present, 501, windows, elements), (WidSet{101, 102, 104, 109}));

    // Present again: the clock is gone, and the zombie rule shares it.
    EXPECT_THAT(SkyLight::surfaceAbsentHideSet(std::nullopt, 501, {101}, elements), IsEmpty());
    // The last call asked about 101 alone, so 109 keeps its clock.
    EXPECT_FALSE(clockOf(&SkyLightState::absenceStarts, 501, 101));
    EXPECT_TRUE(clockOf(&SkyLightState::absenceStarts, 501, 109));
}

} // namespace
} // namespace velmor
