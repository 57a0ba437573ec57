/*
 * Checks the simulated window server: window lists and tags, Spaces, front process requests,
 * posted event records and captures. The shared fixture opens three Mail windows on two Spaces; a
 * test changes the world through `sim` and compares what the `ws` functions then report. Window
 * lists run from front to back, so many expectations check the order as well as the members. A
 * recurring subject is telling similar states apart: minimized, hidden, on another Space,
 * lingering after a close, gone, or a call that failed.
 */
#include "platform/sim/WindowRenderer.h"
#include "platform/sim/WindowServerBackend.h"
#include "platform/windowserver/WindowServer.h"
#include "platform/workspace/Workspace.h"
#include "support/SimEnvironment.h"

#include <gmock/gmock.h>

namespace velmor {
namespace {

using ::testing::ElementsAre;
using platform::Value;
using platform::ValueArray;
namespace ws = windowserver;

// Keeps the order of the list, which the stacking checks rely on. An entry whose window number is
// missing or has the wrong type becomes 0 instead of being dropped, so it still shows up in a
// comparison.
std::vector<uint32_t> widsOf(const ValueArray& list)
{
    std::vector<uint32_t> out;
    for (const Value& e : list) out.push_back(e[ws::kCGWindowNumber].asUInt32().value_or(0));
    return out;
}

// A window the query doesn't return gets no entry here. Indexing the result with its id then
// yields 0, which orderedOut() reads as a clear bit.
std::map<uint32_t, uint64_t> tagsOf(const std::vector<uint32_t>& wids)
{
    std::map<uint32_t, uint64_t> out;
    auto it = ws::windowQuery(ws::mainConnectionID(), wids).copyWindows();
    while (it.advance()) out[it.windowID()] = it.tags();
    return out;
}

bool orderedOut(uint64_t tags) { return tags & ws::kWindowTagOrderedOut; }

// value() throws when the listing fails, so in this helper and the next a failed call can't pass
// for an empty screen.
std::vector<uint32_t> onScreen() { return widsOf(ws::copyWindowInfo(ws::kCGWindowListOptionOnScreenOnly).value()); }
std::vector<uint32_t> everyWindow() { return widsOf(ws::copyWindowInfo(ws::kCGWindowListOptionAll).value()); }

// One display with Spaces 11 (current) and 12; Mail (501) with two windows on 11, one on 12.
class SimWindowServerTest : public test::SimTest {
protected:
    // The order of the calls matters: Space 11 is added first and is the current one, and 102 is
    // opened after 101 and so lies in front of it.
    void SetUp() override
    {
        sim.addDisplay({.id = 1}).addSpace({.id = 11, .display = 1}).addSpace({.id = 12, .display = 1});
        sim.launchApp({.pid = 501, .bundleId = QStringLiteral("com.example.mail"), .name = QStringLiteral("Mail")});
        sim.openWindow({.wid = 101, .pid = 501, .title = QStringLiteral("Inbox"), .spaces = {11}})
            .openWindow({.wid = 102, .pid = 501, .title = QStringLiteral("Draft"), .spaces = {11}})
            .openWindow({.wid = 103, .pid = 501, .title = QStringLiteral("Archive"), .spaces = {12}});
        env.settle();
    }
};

TEST_F(SimWindowServerTest, MinimizedWindowLeavesTheScreenWithOrderedOutBitButStaysInAll)
{
    sim.minimize(101);
    // Minimizing shows in the lists at once, without a settle().
    EXPECT_THAT(onScreen(), ElementsAre(102));
    // The full list has the last opened window first, whatever Space it is on, and 101 keeps its
    // place in it while minimized.
    EXPECT_THAT(everyWindow(), ElementsAre(103, 102, 101));
    auto tags = tagsOf({101, 102});
    EXPECT_TRUE(orderedOut(tags[101]));
    EXPECT_FALSE(orderedOut(tags[102]));

    sim.restore(101);
    // Restoring raises the window: before it was minimized the order was 102, 101.
    EXPECT_THAT(onScreen(), ElementsAre(101, 102));
    EXPECT_FALSE(orderedOut(tagsOf({101})[101]));
}

TEST_F(SimWindowServerTest, HiddenAppsWindowsLeaveTheScreenOrderedOut)
{
    sim.hideApp(501);
    EXPECT_TRUE(onScreen().empty());
    EXPECT_EQ(everyWindow().size(), 3u);
    // Hiding sets the bit on all three windows, including 103, which was off screen already
    // because of its Space.
    for (auto [wid, tags] : tagsOf({101, 102, 103})) {
        SCOPED_TRACE(wid);
        EXPECT_TRUE(orderedOut(tags));
    }
    sim.unhideApp(501);
    // Unlike a restore from minimized, unhiding keeps the former stacking, with 102 in front.
    EXPECT_THAT(onScreen(), ElementsAre(102, 101));
}

TEST_F(SimWindowServerTest, WindowOnAnotherSpaceIsOffScreenWithTheBitClear)
{
    EXPECT_THAT(onScreen(), ElementsAre(102, 101));
    const ValueArray all = ws::copyWindowInfo(ws::kCGWindowListOptionAll).value();
    // The checks below read the front entry, so the test first makes sure that it is 103.
    ASSERT_EQ(all.front()[ws::kCGWindowNumber].asUInt32(), 103u);
    // For a window that is off screen the key is absent; it isn't present with the value false.
    EXPECT_TRUE(all.front()[ws::kCGWindowIsOnscreen].isNone());
    // This is what separates the case from a minimized or hidden window: off screen as well, but
    // not ordered out.
    EXPECT_FALSE(orderedOut(tagsOf({103})[103]));

    sim.switchSpace(12);
    EXPECT_THAT(onScreen(), ElementsAre(103));
    // The roles are now swapped: 101 is the window on the Space that isn't current, and its bit is
    // clear too.
    EXPECT_FALSE(orderedOut(tagsOf({101})[101]));
}

TEST_F(SimWindowServerTest, WindowInfoCarriesTypedValues)
{
    const auto list = ws::copyWindowInfo(ws::kCGWindowListOptionIncludingWindow, 101).value();
    // With this option the list holds the named window alone, not the others of the same app.
    ASSERT_EQ(list.size(), 1u);
    const Value& info = list.front();
    EXPECT_EQ(info[ws::kCGWindowNumber].asUInt32(), 101u);
    EXPECT_EQ(info[ws::kCGWindowOwnerPID].asInt32(), 501);
    EXPECT_EQ(info[ws::kCGWindowLayer].asInt64(), 0);
    // The fixture gives no frame, so the width of 800 and the Y of 100 are the simulation's
    // defaults.
    EXPECT_EQ(info[ws::kCGWindowBounds]["Width"].asDouble(), 800.0);
    EXPECT_EQ(info[ws::kCGWindowBounds]["Y"].asDouble(), 100.0);
    EXPECT_EQ(info[ws::kCGWindowAlpha].asDouble(), 1.0);
    EXPECT_EQ(info[ws::kCGWindowIsOnscreen].asBool(), true);
    EXPECT_EQ(info[ws::kCGWindowName].asString(), QStringLiteral("Inbox"));

    // Without screen-capture access other apps' window names are absent.
    sim.setScreenRecording(false);
    EXPECT_TRUE(ws::copyWindowInfo(ws::kCGWindowListOptionIncludingWindow, 101).value().front()[ws::kCGWindowName].isNone());

    // A mistyped key reads as missing.
    sim.setWindowInfoOverride(101, ws::kCGWindowNumber, Value(QStringLiteral("101")));
    EXPECT_FALSE(ws::copyWindowInfo(ws::kCGWindowListOptionIncludingWindow, 101).value().front()[ws::kCGWindowNumber].asUInt32());
}

TEST(SimWindowListTest, FailedAllCallIsNoneWhileAnEmptyWorldGivesAnEmptyList)
{
    // A bare world has no windows, which allows a successful call with nothing to list.
    test::SimEnvironment env(sim::Desktop::Options{.bare = true});
    const auto empty = ws::copyWindowInfo(ws::kCGWindowListOptionAll);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());

    env.sim.faults().add({.service = QStringLiteral("windowserver"), .call = QStringLiteral("copyWindowInfo"),
                          .answer = sim::FaultAnswer::none(), .once = true});
    // Failure is an absent list, not an empty one. The fault is spent here, so the same call
    // succeeds again on the next line.
    EXPECT_FALSE(ws::copyWindowInfo(ws::kCGWindowListOptionAll).has_value());
    EXPECT_TRUE(ws::copyWindowInfo(ws::kCGWindowListOptionAll).has_value());
}

TEST_F(SimWindowServerTest, SingleWindowQueryTellsAGoneWindowFromAFailedCall)
{
    struct Case {
        const char* name;
        sim::CloseOptions close;
        size_t listedInSingleQuery;
        bool inAll;
        bool onScreen;
    };
    // The second member of the close options decides whether a lingering window is still found
    // when asked for by number. The two off-screen cases differ in nothing else, and their
    // expected sizes are 1 and 0.
    const Case cases[] = {
        {"closed", {}, 0, false, false},
        {"lingering off screen, listed", {sim::Linger::offScreen, true}, 1, true, false},
        {"lingering off screen, unlisted", {sim::Linger::offScreen, false}, 0, true, false},
        {"lingering on screen", {sim::Linger::onScreen, true}, 1, true, true},
    };
    // Raised before each use, so the cases run on windows 201 to 204. A window left lingering by
    // one case therefore can't be counted in the next.
    uint32_t wid = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++wid;
        sim.openWindow({.wid = wid, .pid = 501, .spaces = {11}});
        sim.close(wid, c.close);
        const auto single = ws::copyWindowInfo(ws::kCGWindowListOptionIncludingWindow, wid);
        // Holds in all four cases: asking for a window that is gone is a successful call with an
        // empty answer.
        ASSERT_TRUE(single.has_value());
        EXPECT_EQ(single->size(), c.listedInSingleQuery);
        const auto all = everyWindow();
        // The unlisted case, window 203, gives 0 entries in the single query but 1 here. An empty
        // single query is thus no proof that the window is gone.
        EXPECT_EQ(std::count(all.begin(), all.end(), wid), c.inAll ? 1 : 0);
        const auto shown = onScreen();
        EXPECT_EQ(std::count(shown.begin(), shown.end(), wid), c.onScreen ? 1 : 0);
        // A lingering surface is not ordered out: its bit stays clear.
        if (c.inAll) {
            EXPECT_FALSE(orderedOut(tagsOf({wid})[wid]));
        }
    }
    // The fault applies to queries for 101 alone and has no `once`, so it stays in force; the
    // query for 102 still gets its answer.
    sim.faults().add({.call = QStringLiteral("copyWindowInfo"), .wid = 101, .answer = sim::FaultAnswer::none()});
    EXPECT_FALSE(ws::copyWindowInfo(ws::kCGWindowListOptionIncludingWindow, 101).has_value());
    EXPECT_TRUE(ws::copyWindowInfo(ws::kCGWindowListOptionIncludingWindow, 102).has_value());
}

TEST_F(SimWindowServerTest, SpacesForWindowsAreFlatForOneWindowAndPerWindowForSeveral)
{
    const auto cid = ws::mainConnectionID();
    // One window gives a flat list of its Spaces, here [12]. The query for three below gives one
    // inner list for each in the order asked, [[11], [12], []], where the unknown 999 keeps its
    // place with an empty list.
    EXPECT_EQ(ws::copySpacesForWindows(cid, ws::kCGSAllSpacesMask, {103}), Value(ValueArray{Value(12ull)}));
    EXPECT_EQ(ws::copySpacesForWindows(cid, ws::kCGSAllSpacesMask, {101, 103, 999}),
              Value(ValueArray{Value(ValueArray{Value(11ull)}), Value(ValueArray{Value(12ull)}), Value(ValueArray{})}));
    EXPECT_EQ(ws::copySpacesForWindows(cid, ws::kCGSAllSpacesMask, {999}), Value(ValueArray{}));
}

TEST_F(SimWindowServerTest, ManagedDisplaySpacesFollowTheCurrentSpace)
{
    sim.addSpace({.id = 13, .display = 1, .type = sim::kSpaceFullScreen});
    const auto cid = ws::mainConnectionID();
    Value displays = ws::copyManagedDisplaySpaces(cid);
    ASSERT_EQ(displays.asArray()->size(), 1u);
    const Value& d = displays.asArray()->front();
    EXPECT_EQ(d["Current Space"]["id64"].asUInt64(), 11u);
    ASSERT_EQ(d["Spaces"].asArray()->size(), 3u);
    // Index 2 is Space 13, added last; 4 is the number under which a full-screen Space is
    // reported.
    EXPECT_EQ(d["Spaces"].asArray()->at(2)["type"].asInt64(), 4);

    const auto uuid = ws::displayUUID(1);
    ASSERT_TRUE(uuid.has_value());
    EXPECT_EQ(d["Display Identifier"].asString(), uuid);
    EXPECT_FALSE(ws::displayUUID(7).has_value());

    sim.switchSpace(12);
    EXPECT_EQ(ws::managedDisplayGetCurrentSpace(cid, *uuid), 12u);
    // Asked afresh after the switch, because `d` belongs to the answer taken while Space 11 was
    // current.
    EXPECT_EQ(ws::copyManagedDisplaySpaces(cid).asArray()->front()["Current Space"]["id64"].asUInt64(), 12u);
    // An unknown display identifier yields 0 in place of a Space id.
    EXPECT_EQ(ws::managedDisplayGetCurrentSpace(cid, QStringLiteral("nope")), 0u);
}

TEST_F(SimWindowServerTest, FrontProcessRequestSwitchesToTheWindowsSpaceAfterTheAnimation)
{
    // Notes has to be in front first, or Mail coming forward would change nothing.
    sim.launchApp({.pid = 502, .name = QStringLiteral("Notes"), .frontmost = true});
    env.settle();
    int spaceChanges = 0;
    notifications::Observation observation(
        notifications::workspaceCenter(),
        notifications::workspaceCenter().addObserver(notifications::kWorkspaceActiveSpaceDidChange,
                                                     [&](const notifications::Notification&) { ++spaceChanges; }));

    const auto process = ws::getProcessForPID(501);
    ASSERT_EQ(process.status, 0);
    // Names window 103, which lies on Space 12 while 11 is current. Mail becomes the front process
    // at once, but the Space follows only when the switching delay is over.
    EXPECT_EQ(ws::setFrontProcessWithOptions(process.psn, 103, ws::kCPSUserGenerated), 0);
    EXPECT_EQ(sim.frontmostPid(), 501);
    EXPECT_EQ(sim.currentSpace(), 11u);

    const double delay = sim.world().spaceSwitchDelay;
    // Stops a millisecond short of the delay taken from the world: neither the Space nor the count
    // of notifications has moved. The last millisecond changes both, and the notification comes
    // exactly once.
    env.advance(delay - 0.001);
    EXPECT_EQ(sim.currentSpace(), 11u);
    EXPECT_EQ(spaceChanges, 0);
    env.advance(0.001);
    EXPECT_EQ(sim.currentSpace(), 12u);
    EXPECT_EQ(spaceChanges, 1);
}

TEST_F(SimWindowServerTest, PinnedProcessComesForwardWhenItsSpaceBecomesCurrent)
{
    sim.launchApp({.pid = 502, .name = QStringLiteral("Notes"), .frontmost = true});
    const auto cid = ws::mainConnectionID();
    // Pinning succeeds without bringing anything forward; Notes stays in front until Space 12
    // becomes current.
    EXPECT_EQ(ws::spaceSetFrontPSN(cid, 12, ws::getProcessForPID(501).psn), 0);
    EXPECT_EQ(sim.frontmostPid(), 502);
    sim.switchSpace(12);
    EXPECT_EQ(sim.frontmostPid(), 501);

    EXPECT_NE(ws::getProcessForPID(777).status, 0);
    // 0 is not accepted as a Space, even with a valid process.
    EXPECT_NE(ws::spaceSetFrontPSN(cid, 0, ws::getProcessForPID(501).psn), 0);
}

TEST_F(SimWindowServerTest, KeyWindowEventRecordBringsTheWindowForwardInItsApp)
{
    // The record has a fixed size and starts zeroed, so bytes not set below are zero.
    QByteArray record(ws::kEventRecordSize, '\0');
    record[0x04] = char(0xF8);
    record[0x08] = 0x01;
    // The window's number; 101 fits into this single byte.
    record[0x3C] = char(101);
    ws::postEventRecordTo(ws::getProcessForPID(501).psn, record);
    // The window moves in front of 102, which was first after SetUp().
    EXPECT_THAT(onScreen(), ElementsAre(101, 102));
    const auto posted = sim.recorder().calls(QStringLiteral("windowserver"), QStringLiteral("postEventRecordTo"));
    ASSERT_EQ(posted.size(), 1u);
    // The recorder keeps the whole record as hexadecimal text, so the comparison covers the zero
    // bytes too.
    EXPECT_EQ(posted.front().arg(QStringLiteral("bytes")).asString(), QString::fromLatin1(record.toHex()));
}

TEST_F(SimWindowServerTest, CapturesAreTheRenderersPictureAtBackingScale)
{
    const auto cid = ws::mainConnectionID();
    const auto images = ws::hwCaptureWindowList(cid, 101, ws::kCaptureOptionsDefault);
    ASSERT_TRUE(images.has_value());
    ASSERT_EQ(images->size(), 1u);
    // Twice the window's default 800 by 600, as the display has a backing scale of 2.
    EXPECT_EQ(images->front().size(), QSize(1600, 1200));
    EXPECT_EQ(images->front(), sim::WindowRenderer::render(101, QSize(1600, 1200)));
    // A window that doesn't exist gives no result at all, not an empty list of images.
    EXPECT_FALSE(ws::hwCaptureWindowList(cid, 999, ws::kCaptureOptionsDefault).has_value());

    // This answer makes the capture succeed with a transparent picture, a case that a check for a
    // missing result wouldn't notice.
    sim.faults().add({.call = QStringLiteral("hwCaptureWindowList"), .wid = 101,
                      .answer = sim::FaultAnswer::of(Value(QStringLiteral("transparent"))), .once = true});
    const auto blank = ws::hwCaptureWindowList(cid, 101, ws::kCaptureOptionsHighQuality);
    ASSERT_TRUE(blank.has_value());
    // The middle of a 1600 by 1200 picture, well away from its edges.
    EXPECT_EQ(qAlpha(blank->front().pixel(800, 600)), 0);
}

TEST(SimWindowRendererTest, PicturesAreDeterministicPerWindow)
{
    const QImage a = sim::WindowRenderer::render(101, QSize(64, 48));
    EXPECT_EQ(a.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(a, sim::WindowRenderer::render(101, QSize(64, 48)));
    // The window number goes into the picture, so a capture of the wrong window can be recognized
    // by comparing images.
    EXPECT_NE(a, sim::WindowRenderer::render(102, QSize(64, 48)));

    const QImage framed = sim::WindowRenderer::render(101, QSize(64, 48), {.transparentMargin = 4});
    // (1, 1) lies inside the margin of 4 pixels and is clear, while (32, 24) is the centre and
    // fully opaque.
    EXPECT_EQ(qAlpha(framed.pixel(1, 1)), 0);
    EXPECT_EQ(qAlpha(framed.pixel(32, 24)), 255);
}

} // namespace
} // namespace velmor
