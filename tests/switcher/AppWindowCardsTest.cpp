/*
 * Checks how WindowCards turns pairs of window number and accessibility element into cards:
 * titles, state flags, hidden windows, duplicates and desktop indexes. The fixture looks elements
 * up in the simulated system, pairs them with their numbers and hands them to buildWindowCards,
 * either with a global window snapshot or with a null pointer in its place. Several tests loop
 * over both ways, so one set of expectations must hold whichever source the answers come from. A
 * test that changes windows or Spaces lets the environment settle or advance before it builds.
 */
#include "AppHotkeyTestWorld.h"

#include "inventory/SkyLight.h"
#include "platform/ax/Accessibility.h"
#include "platform/sim/Faults.h"
#include "platform/windowserver/Constants.h"
#include "switcher/WindowCards.h"

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class AppWindowCardsTest : public AppHotkeyTest {
protected:
    // The window must still be open in the simulation, because its pid and element id are read
    // through an unchecked pointer. A test that needs the element of a closed window has to fetch
    // it before closing.
    ax::Element elementOf(uint32_t wid)
    {
        return *ax::createWithRemoteToken(ax::remoteToken(sim.window(wid)->pid, sim.window(wid)->elementId));
    }
    // Keeps the order of the list, which the tests rely on when they index the resulting cards.
    WindowCards::WindowPairs pairs(std::initializer_list<uint32_t> list)
    {
        WindowCards::WindowPairs out;
        for (uint32_t wid : list) out.emplace_back(wid, elementOf(wid));
        return out;
    }
    // The owner's localized name doubles as the fallback title, or an empty string when it has
    // none. The windows passed in should belong to the app named by pid.
    WindowCards::BuiltWindowCards build(const WindowCards::WindowPairs& windows, bool withSnapshot,
                                              const QString& titleMode = QStringLiteral("full"),
                                              int32_t pid = kMail)
    {
        // Held in a local so that the pointer passed below stays valid for the whole call.
        const std::optional<SkyLight::GlobalWindowSnapshot> snapshot =
            withSnapshot ? SkyLight::globalWindowSnapshotSync() : std::nullopt;
        const workspace::RunningApplication owner = app(pid);
        return WindowCards::buildWindowCards(owner, windows, titleMode, owner.localizedName().value_or(QString()),
                                                   snapshot ? &*snapshot : nullptr);
    }
    static std::vector<QString> titles(const std::vector<AXWindowInfo>& cards)
    {
        std::vector<QString> out;
        for (const AXWindowInfo& c : cards) out.push_back(c.title);
        return out;
    }
};

TEST_F(AppWindowCardsTest, TruncatedTitlesAreCutAtTheEarliestSeparatorUnlessNothingIsLeft)
{
    // A separator is a dash with blanks around it, so "Hyphen-in-word" stays whole. With two
    // separators the earlier position wins: "Inbox - Mail — Account" is cut at the hyphen. The
    // rest is trimmed, so "  Spaced   - Tail" gives "Spaced". A cut at the very start would leave
    // nothing, so " - Leading separator" is returned untouched, with its leading blank.
    const std::pair<const char*, const char*> cases[] = {
        {"Report.docx — Word", "Report.docx"},
        {"Inbox - Mail — Account", "Inbox"},
        {"Notes – Draft", "Notes"},
        {"  Spaced   - Tail", "Spaced"},
        {" - Leading separator", " - Leading separator"},
        {"No separator at all", "No separator at all"},
        {"Hyphen-in-word", "Hyphen-in-word"},
        {"", ""},
    };
    for (const auto& [title, cut] : cases)
        EXPECT_EQ(WindowCards::truncatedTitle(QString::fromUtf8(title)), QString::fromUtf8(cut)) << title;
}

TEST_F(AppWindowCardsTest, TitlesComeFromTheWindowNameThenTheElementThenTheAppName)
{
    // Neither the window server nor the element has a title for 104, so its card falls through to
    // the app's name, "Mail".
    sim.openWindow({.wid = 104, .pid = kMail, .title = QString(), .spaces = {11}});
    sim.openWindow({.wid = 105, .pid = kMail, .title = QStringLiteral("Compose - Mail"), .spaces = {11}});
    // The window server names 105 nothing: the element's title stands in.
    sim.setWindowInfoOverride(105, windowserver::kCGWindowName, platform::Value(QString()));
    env.settle();
    for (const bool snapshot : {false, true}) {
        SCOPED_TRACE(snapshot ? "with snapshot" : "without");
        EXPECT_EQ(titles(build(pairs({101, 104, 105}), snapshot).cards),
                  (std::vector<QString>{QStringLiteral("Inbox — Mail"), QStringLiteral("Mail"),
                                        QStringLiteral("Compose - Mail")}));
        // Truncation applies to whichever source supplied the title: 101 is cut from its window
        // name and 105 from its element's title, while "Mail" has no separator to cut at.
        EXPECT_EQ(titles(build(pairs({101, 104, 105}), snapshot, QStringLiteral("truncated")).cards),
                  (std::vector<QString>{QStringLiteral("Inbox"), QStringLiteral("Mail"), QStringLiteral("Compose")}));
    }
    // Any other title mode keeps titles whole.
    EXPECT_EQ(build(pairs({101}), false, QStringLiteral("Truncated")).cards[0].title, QStringLiteral("Inbox — Mail"));

    // An app without a name gives an untitled window the empty title.
    sim.launchApp({.pid = 510, .bundleId = QStringLiteral("com.example.anon")});
    // With window name, element title and app name all empty, the chain of fallbacks ends in an
    // empty string and the card is still built.
    sim.openWindow({.wid = 501, .pid = 510, .title = QString(), .spaces = {11}});
    env.settle();
    EXPECT_EQ(build(pairs({501}), true, QStringLiteral("full"), 510).cards[0].title, QString());
}

TEST_F(AppWindowCardsTest, MinimizedIsReadFromTheElementOnlyForWindowsOffScreen)
{
    sim.minimize(102);
    env.settle();
    sim.recorder().setTraceReads(true);
    // Counts the reads of this one attribute, since building a card may read others from the same
    // element.
    const auto minimizedReads = [&] {
        int n = 0;
        for (const sim::CallRecord& r : sim.recorder().calls(QStringLiteral("ax"), QStringLiteral("copyAttribute")))
            if (r.arg(QStringLiteral("attribute")).asString() == u"AXMinimized") ++n;
        return n;
    };
    for (const bool snapshot : {false, true}) {
        SCOPED_TRACE(snapshot ? "with snapshot" : "without");
        // Cleared in each pass so that the count covers a single build.
        sim.recorder().clear();
        const std::vector<AXWindowInfo> cards = build(pairs({101, 102}), snapshot).cards;
        ASSERT_EQ(cards.size(), 2u);
        EXPECT_FALSE(cards[0].isMinimized);
        EXPECT_TRUE(cards[1].isMinimized);
        // One read for two windows: 102 is off screen and has to be asked, while 101 is on screen
        // and is taken as not minimized without a read.
        EXPECT_EQ(minimizedReads(), 1);
    }
}

TEST_F(AppWindowCardsTest, FullScreenComesFromTheSpacesAndEveryCardCarriesItsOwner)
{
    // Window 106 lives alone on a Space of the full-screen type, while 101 of the same app stays
    // on an ordinary one. The flag must therefore be worked out per window, not per app.
    sim.addSpace({.id = 14, .display = 1, .type = sim::kSpaceFullScreen});
    sim.openWindow({.wid = 106, .pid = kMail, .title = QStringLiteral("Movie"), .spaces = {14}, .fullScreen = true});
    sim.hideApp(kMail);
    env.settle();
    for (const bool snapshot : {false, true}) {
        SCOPED_TRACE(snapshot ? "with snapshot" : "without");
        const std::vector<AXWindowInfo> cards = build(pairs({101, 106}), snapshot).cards;
        ASSERT_EQ(cards.size(), 2u);
        EXPECT_FALSE(cards[0].isFullscreen);
        EXPECT_TRUE(cards[1].isFullscreen);
        EXPECT_TRUE(cards[1].isAppHidden);
        EXPECT_EQ(cards[1].owner.bundleID, mailID);
        EXPECT_EQ(cards[1].owner.appName, QStringLiteral("Mail"));
        EXPECT_TRUE(cards[1].window.has_value());
        EXPECT_TRUE(cards[1].cgWindowInfo.has_value());
    }
}

TEST_F(AppWindowCardsTest, AbsentSurfacesAndResidueAreHiddenWithSortedLists)
{
    // 152 and 151 name no surface, and their elements are 0×0: hidden at once.
    sim.openWindow({.wid = 104, .pid = kMail, .spaces = {11}, .element = sim::ElementKind::husk});
    // 102 closed and left an off-screen surface that the window server no longer lists alone.
    const ax::Element drafts = elementOf(102);
    sim.close(102, {.linger = sim::Linger::offScreen, .listed = false});
    env.advance(2); // the window monitor has handled the close
    // The numbers are given in descending order, 152 before 151, so that the ascending order in
    // the log lines below has to come from sorting. Both borrow the element of 104.
    WindowCards::WindowPairs windows{{152, elementOf(104)}, {101, elementOf(101)}, {102, drafts}, {151, elementOf(104)}};
    // The result is dropped on purpose. Residue is judged by how long it has lasted, so a first
    // build must see 102 before the clock moves on.
    build(windows, false); // the residue's clock starts
    env.time.advanceClock(5);
    // Leaves only the messages of the second build to be matched.
    env.log.clear();
    const WindowCards::BuiltWindowCards built = build(windows, false);
    EXPECT_EQ(wids(built.cards), std::vector<uint32_t>{101});
    EXPECT_EQ(built.hideSet, (std::set<uint32_t>{151, 152}));
    // 102 is reported apart from the absent windows: it loses its card too, but it lands in
    // residueSet and not in hideSet.
    EXPECT_EQ(built.residueSet, std::set<uint32_t>{102});
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 隐藏持续缺席窗 pid=501 隐藏=[151, 152]")));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 隐藏当前桌面离屏僵死窗 pid=501 隐藏=[102]")));

    // No windows: no cards and no question about absent surfaces.
    env.log.clear();
    const WindowCards::BuiltWindowCards none = build({}, false);
    EXPECT_THAT(none.cards, IsEmpty());
    EXPECT_THAT(none.hideSet, IsEmpty());
}

TEST_F(AppWindowCardsTest, ARepeatedWindowNumberGivesOneCardWithItsFirstElement)
{
    const ax::Element inbox = elementOf(101);
    const ax::Element drafts = elementOf(102);
    // The second pair for 101 carries the element of 102, so a later duplicate that replaced the
    // first would show up in the element comparison below.
    const WindowCards::WindowPairs windows{{101, inbox}, {102, drafts}, {101, drafts}};
    for (const bool snapshot : {false, true}) {
        SCOPED_TRACE(snapshot ? "with snapshot" : "without");
        const std::vector<AXWindowInfo> cards = build(windows, snapshot).cards;
        EXPECT_EQ(wids(cards), (std::vector<uint32_t>{101, 102}));
        ASSERT_TRUE(cards[0].window);
        EXPECT_TRUE(*cards[0].window == inbox);
    }
}

TEST_F(AppWindowCardsTest, DesktopIndexesComeFromTheFirstHiddenSpaceThatHasOne)
{
    // Window 102 now sits on two Spaces, 11, which is shown, and 13, which is not.
    sim.moveToSpaces(102, {11, 13});
    env.settle();
    for (const bool withSnapshot : {false, true}) {
        SCOPED_TRACE(withSnapshot ? "with snapshot" : "without");
        const std::optional<SkyLight::GlobalWindowSnapshot> snapshot =
            withSnapshot ? SkyLight::globalWindowSnapshotSync() : std::nullopt;
        // The cards carry little more than a window number, which is all the lookup needs. 999
        // names no window and starts with an index of 7, to show that a failed lookup does not
        // erase it.
        std::vector<AXWindowInfo> cards{AXWindowInfo{.windowID = 101}, AXWindowInfo{.windowID = 102},
                                        AXWindowInfo{.windowID = 103}, AXWindowInfo{.windowID = 999, .desktopIndex = 7}};
        cards = WindowCards::assignDesktopIndexes(std::move(cards), snapshot ? &*snapshot : nullptr);
        EXPECT_EQ(cards[0].desktopIndex, std::nullopt); // its only Space is shown
        EXPECT_EQ(cards[1].desktopIndex, 3);            // the shown Space is skipped
        EXPECT_EQ(cards[2].desktopIndex, 2);
        EXPECT_EQ(cards[3].desktopIndex, 7); // no Space: keeps what it had
    }
}

TEST_F(AppWindowCardsTest, WithASnapshotNoWindowIsAskedAboutOnItsOwn)
{
    sim.recorder().setTraceReads(true);
    const std::optional<SkyLight::GlobalWindowSnapshot> snapshot = SkyLight::globalWindowSnapshotSync();
    // Counts the queries aimed at particular windows. A copyWindowInfo call whose relativeTo is
    // missing or 0 singles out no window, so it is left out.
    const auto perWindowQueries = [&] {
        int n = sim.recorder().count(QStringLiteral("windowserver"), QStringLiteral("copySpacesForWindows"));
        for (const sim::CallRecord& r : sim.recorder().calls(QStringLiteral("windowserver"), QStringLiteral("copyWindowInfo")))
            if (r.arg(QStringLiteral("relativeTo")).asInt64().value_or(0) != 0) ++n;
        return n;
    };
    // Cleared after the snapshot is taken, so that the calls which built it do not count.
    sim.recorder().clear();
    const workspace::RunningApplication mail = app(kMail);
    const std::vector<AXWindowInfo> cards =
        WindowCards::buildWindowCards(mail, pairs({101, 102}), QStringLiteral("full"), QStringLiteral("Mail"),
                                            &*snapshot)
            .cards;
    EXPECT_EQ(cards.size(), 2u);
    EXPECT_EQ(perWindowQueries(), 0);
    // The recorder is not cleared in between, so the zero below covers both the build and the
    // index assignment.
    WindowCards::assignDesktopIndexes(cards, &*snapshot);
    EXPECT_EQ(perWindowQueries(), 0);

    // Without one, each window is asked about.
    sim.recorder().clear();
    WindowCards::buildWindowCards(mail, pairs({101, 102}), QStringLiteral("full"), QStringLiteral("Mail"),
                                        nullptr);
    // At least one query for each of the two windows; a card may need more than one. This also
    // proves that the counter sees such calls, which gives the zeros above their meaning.
    EXPECT_GE(perWindowQueries(), 2);
}

} // namespace
} // namespace velmor::test
