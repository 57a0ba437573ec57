// The window server over openbox: each row sets windows up as a user would, calls the window
// server and compares with what the window manager itself reports.

#include "X11Session.h"

#include "platform/Diagnostics.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/windowserver/WindowServer.h"
#include "platform/x11/WindowTable.h"
#include "support/ClaimedDesktopCount.h"

#include <QCoreApplication>
#include <QStringEncoder>
#include <QThread>

#include <algorithm>
#include <set>

namespace velmor::x11::testing {

namespace {

namespace ws = windowserver;
using platform::Value;
using platform::ValueArray;

// Keeps the order of the list, which the stacking checks below compare. An entry whose number is
// missing or not a uint32 is skipped, so the result can be shorter than the list.
std::vector<ws::WindowID> numbersIn(const ValueArray& infos)
{
    std::vector<ws::WindowID> out;
    for (const Value& info : infos)
        if (auto n = info[ws::kCGWindowNumber].asUInt32()) out.push_back(*n);
    return out;
}

// Gives nothing both when the call fails and when the list does not hold exactly one entry. A test
// that must tell an empty answer from a failed one calls copyWindowInfo itself.
std::optional<Value> infoOf(ws::WindowID number)
{
    auto list = ws::copyWindowInfo(ws::kCGWindowListOptionIncludingWindow, number);
    if (!list || list->size() != 1) return std::nullopt;
    return list->front();
}

// An item that is not a number becomes 0. Space ids start at 1 in these tests, so such an item
// shows up as a mismatch instead of vanishing. A value that is not an array gives an empty vector.
std::vector<uint64_t> spaceIds(const Value& v)
{
    std::vector<uint64_t> out;
    if (const ValueArray* items = v.asArray())
        for (const Value& item : *items) out.push_back(item.asUInt64().value_or(0));
    return out;
}

// Used for the text of a failed wait: numbers 7 and 9 read as "7 9".
QString numbersText(const std::vector<ws::WindowID>& numbers)
{
    QStringList parts;
    for (auto n : numbers) parts << QString::number(n);
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Adds the arrangement that the Spaces test and the desktop count test share: one plain window,
// one on another desktop, one sticky.
class WindowServerOverEwmh : public X11Session {
protected:
    // Puts w[1] on the third desktop and w[2] on all of them, and waits until the table says so.
    ::testing::AssertionResult secondOnDesktop3AndThirdSticky(const std::vector<ClientWindow>& w)
    {
        // Desktops count from 0 here, so index 2 is the third desktop, which the window server
        // calls Space 3. The list must hold at least three windows; w[0] stays where it is.
        moveToDesktop(w[1], 2);
        makeSticky(w[2]);
        // The window manager carries out both requests in its own time, so the table is polled
        // until it shows them. The result is returned, not asserted, so that the caller's
        // ASSERT_TRUE ends the test itself.
        return waitUntil(QStringLiteral("one window on desktop 3, one sticky"),
                         [&] {
                             // Either window can be absent from the table at a given poll, so both
                             // optionals are tested before they are read.
                             auto b = current(w[1].number), c = current(w[2].number);
                             return b && b->desktop == 2u && c && c->desktop == kAllDesktops;
                         },
                         [&] { return describe(desktop->windows().frontToBack()); });
    }
};

// openbox leaves a window it minimized, or sent to another desktop, where it was in its stacking list:
// "all" lists the windows shown first, then those, each part in the stacking order.
TEST_F(WindowServerOverEwmh, AllListsTheShownWindowsFrontToBackBeforeTheUnshownAndOnScreenDropsThem)
{
    const int64_t app = startFixture(3, QStringLiteral("Stack"));
    const int64_t term = startXterm(QStringLiteral("velmor stack xterm"));
    const auto fixture = windowsOf(app, 3);
    const auto xterm = windowsOf(term, 1);
    ASSERT_EQ(fixture.size(), 3u);
    ASSERT_EQ(xterm.size(), 1u);
    // The two windows go out of sight in different ways, and the wait below looks for the mark of
    // each: hidden for the minimized one, desktop 2 for the moved one, and not viewable for both.
    minimize(fixture[0]);
    moveToDesktop(fixture[1], 2);
    ASSERT_TRUE(waitUntil(QStringLiteral("one minimized, one on desktop 3"),
                          [&] {
                              auto a = current(fixture[0].number), b = current(fixture[1].number);
                              return a && a->hidden && !a->viewable && b && b->desktop == 2u && !b->viewable;
                          },
                          [&] { return describe(desktop->windows().frontToBack()); }));

    // Other windows may be on the display, so both sides of the comparison are cut down to these
    // four, and what counts is their order among themselves.
    std::set<ws::WindowID> ours{xterm[0].number};
    for (const auto& w : fixture) ours.insert(w.number);
    const std::set<ws::WindowID> unshown{fixture[0].number, fixture[1].number};
    // Built anew on each poll, because the stacking list and the table can still change while the
    // test waits.
    auto expected = [&] {
        // The window manager's own stacking list, reversed, mapped through the table, the shown
        // windows first.
        std::vector<ws::WindowID> out;
        // The outer loop sets the order; the inner one merely turns an X id into the table's
        // number. An id the table does not hold adds nothing.
        for (xcb_window_t xid : stackingFrontToBack())
            for (const auto& w : desktop->windows().frontToBack())
                if (w.xid == xid && ours.count(w.number)) out.push_back(w.number);
        // The partition has to be stable, since each part must keep its stacking order. With f0
        // and f1 unshown, a stacking of f0, xterm, f1, f2 becomes xterm, f2, f0, f1.
        std::stable_partition(out.begin(), out.end(), [&](ws::WindowID n) { return !unshown.count(n); });
        return out;
    };
    // A failed call gives an empty vector here, which cannot pass below, where four windows are
    // required.
    auto listed = [&](uint32_t option) {
        std::vector<ws::WindowID> out;
        auto list = ws::copyWindowInfo(option);
        if (!list) return out;
        for (auto n : numbersIn(*list))
            if (ours.count(n)) out.push_back(n);
        return out;
    };
    // The size check keeps two lists that are equal but still incomplete, or both empty, from
    // ending the wait as a success.
    EXPECT_TRUE(waitUntil(QStringLiteral("\"all\" is the stacking list front to back, the shown windows first"),
                          [&] { return listed(ws::kCGWindowListOptionAll) == expected() && expected().size() == 4; },
                          [&] {
                              return QStringLiteral("all: %1; stacking: %2")
                                  .arg(numbersText(listed(ws::kCGWindowListOptionAll)), numbersText(expected()));
                          }));
    // Compared as sets: the order was settled above, and here it matters which windows are left.
    const auto onScreen = listed(ws::kCGWindowListOptionOnScreenOnly);
    EXPECT_EQ(std::set<ws::WindowID>(onScreen.begin(), onScreen.end()),
              (std::set<ws::WindowID>{fixture[2].number, xterm[0].number}));
    auto info = infoOf(fixture[2].number);
    ASSERT_TRUE(info);
    EXPECT_EQ((*info)[ws::kCGWindowOwnerPID].asInt32(), int32_t(app));
    EXPECT_EQ((*info)[ws::kCGWindowLayer].asInt64(), 0);
    EXPECT_EQ((*info)[ws::kCGWindowIsOnscreen].asBool(), true);
    // For an unshown window the key may be false or absent; value_or lets either pass.
    EXPECT_FALSE((*infoOf(fixture[1].number))[ws::kCGWindowIsOnscreen].asBool().value_or(false));
}

TEST_F(WindowServerOverEwmh, AClosedWindowsSingleQueryAnswersAnEmptyList)
{
    const auto w = windowsOf(startFixture(2, QStringLiteral("Closing")), 2);
    ASSERT_EQ(w.size(), 2u);
    // Shows that the window could be found before it is closed, so the empty answer afterwards
    // comes from the closing.
    ASSERT_TRUE(infoOf(w[0].number));
    close(w[0]);
    EXPECT_TRUE(waitUntil(QStringLiteral("the closed window's query answers []"),
                          [&] {
                              // Asked directly, not through infoOf, because the list must exist
                              // and be empty; infoOf would answer the same for a failed call.
                              auto list = ws::copyWindowInfo(ws::kCGWindowListOptionIncludingWindow, w[0].number);
                              return list && list->empty();
                          },
                          [&] { return describe(desktop->windows().frontToBack()); }));
    // The fixture was started with two windows because closing its last one would end the process,
    // and this check needs a survivor.
    EXPECT_TRUE(infoOf(w[1].number)) << "the other window of the process stays";
}

TEST_F(WindowServerOverEwmh, BoundsAreTheFrameAndAnXtermsTitleComesFromWmName)
{
    const auto fixture = windowsOf(startFixture(1, QStringLiteral("Bounds")), 1);
    const auto xterm = windowsOf(startXterm(QStringLiteral("velmor title xterm")), 1);
    ASSERT_EQ(fixture.size(), 1u);
    ASSERT_EQ(xterm.size(), 1u);
    for (const ClientWindow& w : {fixture[0], xterm[0]}) {
        SCOPED_TRACE(w.title.toStdString());
        // The client's own rectangle, grown by the frame extents the window manager reports.
        xcb_connection_t* c = user->raw();
        // The expected rectangle is read from the X server, independently of the table. A
        // reparented window's geometry gives its position relative to its frame, so the size is
        // taken from there and the position from translating the window's own 0,0 to the root.
        auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, w.xid), nullptr);
        auto* origin = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w.xid, user->root(), 0, 0), nullptr);
        ASSERT_TRUE(geometry && origin);
        auto extents = reportedFrameExtents(w.xid);
        ASSERT_EQ(extents.size(), 4u);
        EXPECT_GT(extents[2], 0u) << "openbox draws a title bar";
        // The extents come in the order left, right, top, bottom. With extents 1, 1, 20, 5, a
        // client of 300 × 200 at 101,120 has a frame of 302 × 225 at 100,100.
        const double x = origin->dst_x - double(extents[0]), y = origin->dst_y - double(extents[2]);
        const double width = geometry->width + double(extents[0] + extents[1]);
        const double height = geometry->height + double(extents[2] + extents[3]);
        // xcb leaves freeing a reply to the caller. The four numbers needed have been computed by
        // now, so nothing below reads the replies.
        std::free(geometry);
        std::free(origin);
        auto info = infoOf(w.number);
        ASSERT_TRUE(info);
        const Value& bounds = (*info)[ws::kCGWindowBounds];
        EXPECT_EQ(bounds[ws::kCGWindowBoundsX].asDouble(), x);
        EXPECT_EQ(bounds[ws::kCGWindowBoundsY].asDouble(), y);
        EXPECT_EQ(bounds[ws::kCGWindowBoundsWidth].asDouble(), width);
        EXPECT_EQ(bounds[ws::kCGWindowBoundsHeight].asDouble(), height);
    }
    // xterm's title is expected exactly as it was given, while the fixture adds the window's
    // number to its own, counting from 1.
    EXPECT_EQ((*infoOf(xterm[0].number))[ws::kCGWindowName].asString(), QStringLiteral("velmor title xterm"));
    EXPECT_EQ((*infoOf(fixture[0].number))[ws::kCGWindowName].asString(), QStringLiteral("Bounds 1"));
}

// A description read once is kept for the next lists: a window that changes afterwards (renamed,
// minimized) must read as it is now, alone and in the whole list, while its unchanged sibling keeps
// reading the same.
TEST_F(WindowServerOverEwmh, AWindowThatChangesAfterItWasListedReadsAsItIsNow)
{
    const auto w = windowsOf(startFixture(2, QStringLiteral("Changing")), 2);
    ASSERT_EQ(w.size(), 2u);
    // Finds the window through the whole list, while infoOf asks for it alone, so the test can
    // check both ways of reading. The entry is returned by value because the list ends with the
    // if.
    auto inList = [](ws::WindowID number) -> std::optional<Value> {
        if (auto all = ws::copyWindowInfo(ws::kCGWindowListOptionAll))
            for (const Value& info : *all)
                if (info[ws::kCGWindowNumber].asUInt32() == number) return info;
        return std::nullopt;
    };
    // Both ways are read once before the change. Without these reads no earlier description would
    // have been kept, and the checks below could not show that a kept one is replaced.
    ASSERT_TRUE(infoOf(w[0].number) && inList(w[0].number));
    EXPECT_EQ((*infoOf(w[0].number))[ws::kCGWindowIsOnscreen].asBool(), true);

    // The property is written in units of 8 bits, so its length is the number of UTF-8 bytes, not
    // of characters: this title has 24 characters and 32 bytes.
    const QByteArray title = QStringLiteral("Überschrift geändert 已改名").toUtf8();
    xcb_change_property(user->raw(), XCB_PROP_MODE_REPLACE, w[0].xid, user->atom(Atom::netWmName),
                        user->atom(Atom::utf8String), 8, uint32_t(title.size()), title.constData());
    user->flush();
    minimize(w[0]);
    // The new name and the minimizing arrive as separate changes, so one read may show the first
    // without the second. Both must hold in the same description.
    auto reads = [&](const std::optional<Value>& info) {
        return info && (*info)[ws::kCGWindowName].asString() == QString::fromUtf8(title) &&
               !(*info)[ws::kCGWindowIsOnscreen].asBool().value_or(false);
    };
    EXPECT_TRUE(waitUntil(QStringLiteral("the renamed, minimized window reads so alone and in the list"),
                          [&] { return reads(infoOf(w[0].number)) && reads(inList(w[0].number)); },
                          [&] { return describe(desktop->windows().frontToBack()); }));
    // Looked up after the other window has changed, so a description mixed up between the two
    // would show in the name or the on-screen flag.
    const auto sibling = inList(w[1].number);
    ASSERT_TRUE(sibling);
    EXPECT_EQ((*sibling)[ws::kCGWindowName].asString(), w[1].title);
    EXPECT_EQ((*sibling)[ws::kCGWindowIsOnscreen].asBool(), true);
}

// The whole list read once is kept until the table changes: a window raised without any other
// change moves in it, and a closed one leaves it.
TEST_F(WindowServerOverEwmh, AKeptWholeListFollowsARaiseAndAClose)
{
    const auto w = windowsOf(startFixture(3, QStringLiteral("Kept")), 3);
    ASSERT_EQ(w.size(), 3u);
    const std::set<ws::WindowID> ours{w[0].number, w[1].number, w[2].number};
    auto listed = [&] {
        std::vector<ws::WindowID> out;
        if (auto all = ws::copyWindowInfo(ws::kCGWindowListOptionAll))
            for (auto n : numbersIn(*all))
                if (ours.count(n)) out.push_back(n);
        return out;
    };
    // The vector w was taken at the start and still names a window closed since, so current() is
    // asked before a number is added. The stacking then loses the closed window as soon as the
    // table does.
    auto stacked = [&] {
        std::vector<ws::WindowID> out;
        for (xcb_window_t xid : stackingFrontToBack())
            for (const ClientWindow& c : w)
                if (c.xid == xid && current(c.number)) out.push_back(c.number);
        return out;
    };
    auto sameAsStacking = [&] { return listed() == stacked(); };
    auto describeBoth = [&] { return QStringLiteral("listed: %1; stacking: %2").arg(numbersText(listed()), numbersText(stacked())); };
    ASSERT_TRUE(waitUntil(QStringLiteral("the list is the stacking"), sameAsStacking, describeBoth));
    // The rearmost window is the one whose raising must alter the order: a, b, c becomes c, a, b.
    // Raising the front one would leave the list as it was and prove nothing. The search below
    // always finds it, as stacked() takes its numbers from w.
    const ws::WindowID back = stacked().back();
    const auto raised = std::find_if(w.begin(), w.end(), [&](const ClientWindow& c) { return c.number == back; });
    // In _NET_ACTIVE_WINDOW the leading 2 says that the request comes from a pager, that is, from
    // the user directly, and not from an ordinary application.
    user->sendToWindowManager(raised->xid, Atom::netActiveWindow, {2, XCB_CURRENT_TIME, XCB_NONE, 0, 0});
    user->flush();
    EXPECT_TRUE(waitUntil(QStringLiteral("the raised window leads the list"),
                          [&] { return !listed().empty() && listed().front() == back && sameAsStacking(); }, describeBoth));
    close(*raised);
    // Agreement alone would not do: just after the close both sides may still hold three windows
    // and be equal. The size makes the wait last until one has gone.
    EXPECT_TRUE(waitUntil(QStringLiteral("the closed window left the list"),
                          [&] { return listed().size() == 2 && sameAsStacking(); }, describeBoth));
}

// A client outside a UTF-8 locale names its window in WM_NAME alone, as COMPOUND_TEXT: the title
// reads as its characters, not as the escape sequences around them.
TEST_F(WindowServerOverEwmh, ACompoundTextWmNameReadsAsItsCharacters)
{
    const auto w = windowsOf(startFixture(1, QStringLiteral("Legacy")), 1);
    ASSERT_EQ(w.size(), 1u);
    // In COMPOUND_TEXT an escape sequence names the character set for the bytes with the high bit
    // set that follow, while ASCII keeps reading as itself. ESC $ ) A selects GB2312, ESC $ ) C
    // the Korean set and ESC - A Latin-1. Both encoders give bytes with the high bit set, so their
    // output can follow its escape unchanged. The last byte, E9, is é because Latin-1 was selected
    // just before it; under either of the other sets it would be half of a two-byte character.
    QStringEncoder chinese("GB2312"), korean("EUC-KR");
    const QByteArray title = "\x1b$)A" + QByteArray(chinese.encode(QStringLiteral("终端"))) + " \x1b$)C" +
                             QByteArray(korean.encode(QStringLiteral("창"))) + "\x1b-A caf\xe9";
    xcb_connection_t* c = user->raw();
    // The fixture's UTF-8 name has to go, so that WM_NAME is the title left to read. The type
    // given with the new value, COMPOUND_TEXT, is what tells a reader how to decode its bytes.
    xcb_delete_property(c, w[0].xid, user->atom(Atom::netWmName));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w[0].xid, XCB_ATOM_WM_NAME, user->atom(Atom::compoundText), 8,
                        uint32_t(title.size()), title.constData());
    user->flush();
    const QString expected = QStringLiteral("终端 창 café");
    EXPECT_TRUE(waitUntil(QStringLiteral("the window's title reads \"%1\"").arg(expected),
                          [&] {
                              const auto info = infoOf(w[0].number);
                              return info && (*info)[ws::kCGWindowName].asString() == expected;
                          },
                          [&] { return describe(desktop->windows().frontToBack()); }));
}

TEST_F(WindowServerOverEwmh, TagBit60IsSetForMinimizedWindowsOnly)
{
    const auto w = windowsOf(startFixture(3, QStringLiteral("Tags")), 3);
    ASSERT_EQ(w.size(), 3u);
    minimize(w[0]);
    moveToDesktop(w[1], 2);
    // The mask drops every other tag, so those cannot upset the comparison. A window the query
    // leaves out is absent from the map and differs from the expected entry of 0, so it cannot
    // pass for an untagged one.
    auto tagsOf = [&] {
        std::map<ws::WindowID, uint64_t> out;
        auto query = ws::windowQuery(ws::mainConnectionID(), {w[0].number, w[1].number, w[2].number});
        auto it = query.copyWindows();
        while (it.advance()) out[it.windowID()] = it.tags() & ws::kWindowTagOrderedOut;
        return out;
    };
    const std::map<ws::WindowID, uint64_t> expected{
        {w[0].number, ws::kWindowTagOrderedOut}, {w[1].number, 0}, {w[2].number, 0}};
    EXPECT_TRUE(waitUntil(QStringLiteral("bit 60 on the minimized window only"),
                          [&] {
                              // The moved window must really be out of sight when its tag is read.
                              // Its tag is 0 before the move as well, so the comparison alone
                              // could succeed too early.
                              auto b = current(w[1].number);
                              return tagsOf() == expected && b && b->desktop == 2u && !b->viewable;
                          },
                          [&] { return describe(desktop->windows().frontToBack()); }));
}

TEST_F(WindowServerOverEwmh, SpacesAreTheDesktopsAndAStickyWindowIsOnAll)
{
    const auto w = windowsOf(startFixture(3, QStringLiteral("Spaces")), 3);
    ASSERT_EQ(w.size(), 3u);
    // The number of desktops is taken from the table instead of being fixed, and the expected
    // Spaces run from 1 to it. Three is the least that works, because a window is sent to the
    // third.
    const uint32_t count = desktop->windows().desktopCount();
    ASSERT_GE(count, 3u) << "openbox's default configuration has 4 desktops";
    ASSERT_TRUE(secondOnDesktop3AndThirdSticky(w));
    std::vector<uint64_t> all;
    for (uint32_t d = 1; d <= count; ++d) all.push_back(d);
    const auto cid = ws::mainConnectionID();
    EXPECT_EQ(spaceIds(ws::copySpacesForWindows(cid, ws::kCGSAllSpacesMask, {w[0].number})), std::vector<uint64_t>{1});
    EXPECT_EQ(spaceIds(ws::copySpacesForWindows(cid, ws::kCGSAllSpacesMask, {w[1].number})), std::vector<uint64_t>{3});
    EXPECT_EQ(spaceIds(ws::copySpacesForWindows(cid, ws::kCGSAllSpacesMask, {w[2].number})), all);
    // Asked about one window, the call answers with a flat list of its Spaces; asked about two,
    // with one such list per window, in the order of the request.
    const Value several = ws::copySpacesForWindows(cid, ws::kCGSAllSpacesMask, {w[1].number, w[2].number});
    ASSERT_TRUE(several.asArray());
    ASSERT_EQ(several.asArray()->size(), 2u);
    EXPECT_EQ(spaceIds((*several.asArray())[0]), std::vector<uint64_t>{3});
    EXPECT_EQ(spaceIds((*several.asArray())[1]), all);

    auto displays = ws::copyManagedDisplaySpaces(cid);
    ASSERT_TRUE(displays.asArray());
    ASSERT_EQ(displays.asArray()->size(), 1u);
    const Value& display = displays.asArray()->front();
    std::vector<uint64_t> listed;
    for (const Value& space : *display[ws::kSpacesKey].asArray()) {
        listed.push_back(space[ws::kSpaceID64Key].asUInt64().value_or(0));
        EXPECT_EQ(space[ws::kSpaceTypeKey].asInt64(), ws::kSpaceTypeDesktop);
    }
    EXPECT_EQ(listed, all);
    EXPECT_EQ(display[ws::kCurrentSpaceKey][ws::kSpaceID64Key].asUInt64(), 1u);

    // The index counts from 0 and the Space id from 1, so desktop 2 must read as Space 3, both
    // from the display's own query and from the list of displays.
    switchToDesktop(2);
    const auto uuid = ws::displayUUID(1);
    ASSERT_TRUE(uuid);
    EXPECT_TRUE(waitUntil(QStringLiteral("Space 3 is current"),
                          [&] { return ws::managedDisplayGetCurrentSpace(cid, *uuid) == 3; },
                          [&] { return QStringLiteral("WM reports desktop %1").arg(reportedCurrentDesktop()); }));
    EXPECT_EQ(ws::copyManagedDisplaySpaces(cid).asArray()->front()[ws::kCurrentSpaceKey][ws::kSpaceID64Key].asUInt64(), 3u);
}

// Any client may write the root's desktop count, and each snapshot makes an entry per desktop (and
// per desktop for every sticky window): a claim of four billion reads as the desktops in use.
TEST_F(WindowServerOverEwmh, AnAbsurdDesktopCountOnTheRootReadsAsTheDesktopsInUse)
{
    QStringList reports;
    platform::setReportSink([&](const QString& message) { reports << message; });
    // Takes the sink away on any exit, an early return from a failed ASSERT included. It is
    // declared after reports and so destroyed before it; otherwise the sink could write to a list
    // that no longer exists.
    struct SinkReset {
        ~SinkReset() { platform::setReportSink({}); }
    } sinkReset;
    const auto w = windowsOf(startFixture(3, QStringLiteral("Claimed")), 3);
    ASSERT_EQ(w.size(), 3u);
    // This settles the count expected below: the highest desktop in use has index 2, which makes 3
    // desktops. The sticky window, being on all of them, does not raise that number.
    ASSERT_TRUE(secondOnDesktop3AndThirdSticky(w));

    test::ClaimedDesktopCount count(*user);
    count.claim(0xFFFFFFFF);
    ASSERT_TRUE(waitUntil(QStringLiteral("the claim is read as the 3 desktops in use"),
                          [&] { return desktop->windows().desktopCount() == 3; },
                          [&] { return QStringLiteral("count %1").arg(desktop->windows().desktopCount()); }));
    count.claim(0xFFFFFFFF); // the same claim again is not logged again
    const auto cid = ws::mainConnectionID();
    EXPECT_EQ(spaceIds(ws::copySpacesForWindows(cid, ws::kCGSAllSpacesMask, {w[2].number})), (std::vector<uint64_t>{1, 2, 3}));
    const Value displays = ws::copyManagedDisplaySpaces(cid);
    ASSERT_TRUE(displays.asArray());
    EXPECT_EQ(displays.asArray()->front()[ws::kSpacesKey].asArray()->size(), 3u);
    // Besides putting the root back, this lets the reports be counted after the repeated claim:
    // the wait ends once the table reads the original count, which was written later.
    count.claim(count.original());
    ASSERT_TRUE(waitUntil(QStringLiteral("the real count again"), [&] { return desktop->windows().desktopCount() == count.original(); },
                          [&] { return QStringLiteral("count %1").arg(desktop->windows().desktopCount()); }));
    // 4294967295 is 0xFFFFFFFF in decimal. The filter picks the reports containing that text, so
    // unrelated reports do not disturb the count.
    EXPECT_EQ(reports.filter(QStringLiteral("_NET_NUMBER_OF_DESKTOPS=4294967295")).size(), 1) << reports.join(u'\n').toStdString();
}

TEST_F(WindowServerOverEwmh, ActiveSpaceDidChangeComesOncePerDesktopSwitchOnMain)
{
    // The handler just records; the checks come after the switches. Because offMain is or-ed, one
    // post on another thread is remembered even if later ones arrive on main.
    int posts = 0;
    bool offMain = false;
    notifications::workspaceCenter().addObserver(notifications::kWorkspaceActiveSpaceDidChange,
                                                 [&](const notifications::Notification&) {
                                                     ++posts;
                                                     offMain |= QThread::currentThread() != QCoreApplication::instance()->thread();
                                                 });
    // The two targets differ from each other, so the second request is a real switch as well and
    // has to bring a post of its own.
    for (uint32_t target : {1u, 3u}) {
        switchToDesktop(target);
        EXPECT_TRUE(waitUntil(QStringLiteral("desktop %1 is current").arg(target + 1),
                              [&] { return desktop->windows().currentDesktop() == target; },
                              [&] { return QStringLiteral("WM reports desktop %1").arg(reportedCurrentDesktop()); }));
    }
    // An exact count: a missing post and a doubled one both fail. It is read without a further
    // wait, so the posts must have been delivered by the time the table shows the second desktop.
    EXPECT_EQ(posts, 2);
    EXPECT_FALSE(offMain);
}

TEST_F(WindowServerOverEwmh, FrontProcessOnAWindowOfAnotherDesktopSwitchesThereAndActivatesIt)
{
    for (bool minimized : {false, true}) {
        SCOPED_TRACE(minimized ? "minimized" : "plain");
        const auto away = windowAway(minimized ? QStringLiteral("Away minimized") : QStringLiteral("Away"), minimized);
        ASSERT_TRUE(away);
        const int64_t app = away->pid;
        const auto process = ws::getProcessForPID(int32_t(app));
        ASSERT_EQ(process.status, 0);
        // A status of 0 does not show that anything has moved; the wait below looks for the effect
        // itself.
        EXPECT_EQ(ws::setFrontProcessWithOptions(process.psn, away->number, ws::kCPSUserGenerated), 0);
        EXPECT_TRUE(waitUntil(QStringLiteral("desktop 3 current and the window active"),
                              [&] {
                                  // Desktop and active window are taken from what the window
                                  // manager reports, not from the table. The hidden check matters
                                  // in the minimized round, where the window must also be
                                  // restored.
                                  auto now = current(away->number);
                                  return reportedCurrentDesktop() == 2 && reportedActiveWindow() == away->xid && now &&
                                         !now->hidden;
                              },
                              [&] {
                                  return QStringLiteral("desktop %1, active x%2; %3")
                                      .arg(reportedCurrentDesktop())
                                      .arg(reportedActiveWindow(), 0, 16)
                                      .arg(describe(currentWindowsOf(app)));
                              }));
        // Returns to the first desktop so that the next round again starts away from its window's
        // desktop.
        switchToDesktop(0);
        ASSERT_TRUE(waitUntil(QStringLiteral("back on desktop 1"), [&] { return reportedCurrentDesktop() == 0; },
                              [&] { return QStringLiteral("desktop %1").arg(reportedCurrentDesktop()); }));
    }
}

TEST_F(WindowServerOverEwmh, AWindowGivenAClosedOnesXIdGetsANewNumber)
{
    // X hands the ids of a client that went away to the next one: the same id may come back.
    std::set<ws::WindowID> seen;
    for (int round = 0; round < 2; ++round) {
        const auto w = windowsOf(startFixture(1, QStringLiteral("Reuse")), 1);
        ASSERT_EQ(w.size(), 1u);
        // The insertion reports false when the number is already in the set, which is how a number
        // handed out twice is caught. The check holds whether or not the X id itself comes back.
        EXPECT_TRUE(seen.insert(w[0].number).second) << "number " << w[0].number << " came back";
        close(w[0]); // its last window: the process ends
        // The next round must not start while the old window is still in the table, or the two
        // would simply be different windows open at once.
        ASSERT_TRUE(waitUntil(QStringLiteral("the window is gone"), [&] { return !current(w[0].number); },
                              [&] { return describe(desktop->windows().frontToBack()); }));
        // The old number must be answered with an empty list, not with a failed call, so the two
        // are checked separately.
        auto list = ws::copyWindowInfo(ws::kCGWindowListOptionIncludingWindow, w[0].number);
        ASSERT_TRUE(list);
        EXPECT_TRUE(list->empty());
    }
}

} // namespace velmor::x11::testing
