// The panel's action keys end to end over ordinary 80×24 xterms: velmor --desktop=x11 under openbox,
// the all-apps panel opened with Super+Tab, one Tab to the second card, the action's key, and what
// it did read from the window manager. A session that should choose nothing ends with Esc before
// Super goes up: a release that confirms a card focuses it, which would undo a minimize or a hide.
// The card order is the stacking order read when the panel opens.

#include "VelmorOnX11.h"

#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>

namespace velmor::x11::endtoend {

namespace {

// The other action keys' defaults, as the keyboard's symbols, and the split quick key of "right".
constexpr events::KeySymbol kMinimizeKey = 0x60 /* grave */, kFullScreenKey = 'f', kHideKey = 'h',
                            kRightHalfQuickKey = 0xffbf /* F2 */;
constexpr int kRingSide = 168;
const QString kFixtureClass = QStringLiteral("VelmorFixture");

class ActionKeysOverXterms : public VelmorOnX11 {
protected:
    // Three ordinary xterms spread over the screen, then velmor.
    void startDesktop()
    {
        for (int i = 0; i < 3; ++i) {
            const xcb_window_t w = startXterm(QStringLiteral("term %1").arg(i + 1), QStringLiteral("#204060"), 40 + 560 * i,
                                              40 + 200 * i, kOrdinaryXterm);
            ASSERT_NE(w, xcb_window_t(XCB_NONE));
        }
        ASSERT_TRUE(startVelmor());
    }

    // Super held, Tab pressed: the all-apps panel, and the windows in card order.
    void openAllApps()
    {
        press(kSuperL);
        tap(kTab);
        ASSERT_TRUE(waitForPanel(&shown));
        order = stackingFrontToBack();
    }
    // The panel takes the keyboard once it is shown; keys before that would go to the xterm.
    void waitForKeyboard()
    {
        ASSERT_TRUE(waitUntil(QStringLiteral("the panel holds the keyboard"), [&] { return keyboardHeldElsewhere(); },
                              [&] { return describeDesktop(); }));
    }
    // The panel over three xterms, one Tab to the second card, then `key`: the second card's window.
    xcb_window_t pressOnSecondCard(events::KeySymbol key)
    {
        openAllApps();
        if (::testing::Test::HasFatalFailure()) return XCB_NONE;
        EXPECT_EQ(order.size(), 3u) << describeDesktop().toStdString();
        if (order.size() < 2) return XCB_NONE;
        waitForKeyboard();
        tap(kTab);
        tap(key);
        return order[1];
    }
    void waitForSplitPopup()
    {
        ASSERT_TRUE(waitUntil(QStringLiteral("the split popup opens"),
                              [&] { return velmorLog().contains(QStringLiteral("分屏布局弹窗弹出")); },
                              [&] { return velmorLog().right(600); }));
    }
    // Esc, then Super up: the session ends without choosing a card.
    void cancelSession()
    {
        tap(kEscape);
        EXPECT_TRUE(waitForNoPanel());
        release(kSuperL);
    }

    bool fullScreen(xcb_window_t client) const
    {
        const auto states = user->property(user->requestProperty(client, Atom::netWmState, XCB_ATOM_ATOM)).cardinals();
        return std::find(states.begin(), states.end(), user->atom(Atom::netWmStateFullscreen)) != states.end();
    }
    bool listed(xcb_window_t client) const
    {
        const auto all = stackingFrontToBack();
        return std::find(all.begin(), all.end(), client) != all.end();
    }
    // The window's frame on the screen: the client's place on the root, grown by the frame the
    // window manager drew around it.
    QRect frameOf(xcb_window_t client) const
    {
        const QRect area = clientArea(client);
        const auto extents = user->property(user->requestProperty(client, Atom::netFrameExtents, XCB_ATOM_CARDINAL)).cardinals();
        if (area.isEmpty() || extents.size() != 4) return area;
        return area.adjusted(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
    }
    // The work area of desktop 1 (the whole screen under openbox without panels).
    QRect workArea() const
    {
        xcb_connection_t* c = user->raw();
        const char name[] = "_NET_WORKAREA";
        auto atom = std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)>(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(sizeof name - 1), name), nullptr), &std::free);
        if (!atom) return {};
        const auto area = user->property(user->requestProperty(user->root(), atom->atom, XCB_ATOM_CARDINAL)).cardinals();
        return area.size() >= 4 ? QRect(int(area[0]), int(area[1]), int(area[2]), int(area[3])) : QRect();
    }
    // Whether `frame` fills `half`, short of it by less than one of the xterm's character cells (it
    // sizes itself in whole cells) and never beyond it.
    static bool fills(const QRect& frame, const QRect& half)
    {
        constexpr int kCell = 24;
        return half.contains(frame) && std::abs(frame.left() - half.left()) <= kCell && std::abs(frame.top() - half.top()) <= kCell &&
               half.width() - frame.width() <= kCell && half.height() - frame.height() <= kCell;
    }
    static QString describe(const QRect& r) { return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

    // Velmor's mapped top-level window of exactly this size (the ring of the radial split popup).
    std::optional<QRect> velmorWindowSized(int side) const
    {
        xcb_connection_t* c = user->raw();
        auto tree = std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)>(
            xcb_query_tree_reply(c, xcb_query_tree(c, user->root()), nullptr), &std::free);
        if (!tree) return std::nullopt;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            auto attributes = std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)>(
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr), &std::free);
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
            const auto pid = user->property(user->requestProperty(children[i], Atom::netWmPid, XCB_ATOM_CARDINAL)).cardinal();
            if (!pid || int64_t(*pid) != velmorPid()) continue;
            auto geometry = std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)>(
                xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr), &std::free);
            if (geometry && geometry->width == side && geometry->height == side)
                return QRect(geometry->x, geometry->y, geometry->width, geometry->height);
        }
        return std::nullopt;
    }

    void button(bool pressed)
    {
        xcb_test_fake_input(user->raw(), pressed ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        user->flush();
    }

    Panel shown;
    std::vector<xcb_window_t> order;
};

TEST_F(ActionKeysOverXterms, TheMinimizeKeyMinimizesTheSecondCardsWindowAndChoosingItsCardLaterRestoresIt)
{
    ASSERT_NO_FATAL_FAILURE(startDesktop());
    const xcb_window_t target = pressOnSecondCard(kMinimizeKey);
    ASSERT_NE(target, xcb_window_t(XCB_NONE));
    EXPECT_TRUE(waitUntil(QStringLiteral("%1 is minimized").arg(hex(target)), [&] { return minimized(target); },
                          [&] { return describeDesktop(); }));
    ASSERT_NO_FATAL_FAILURE(cancelSession());
    EXPECT_TRUE(minimized(target)) << describeDesktop().toStdString();
    EXPECT_EQ(hex(activeWindow()), hex(order[0])) << describeDesktop().toStdString();

    // Later: its card, wherever the stacking order put it, chosen by releasing Super there.
    ASSERT_NO_FATAL_FAILURE(openAllApps());
    const auto at = std::find(order.begin(), order.end(), target);
    ASSERT_NE(at, order.end()) << describeDesktop().toStdString();
    ASSERT_NO_FATAL_FAILURE(waitForKeyboard());
    for (auto i = order.begin(); i != at; ++i) tap(kTab);
    release(kSuperL);
    EXPECT_TRUE(waitUntil(QStringLiteral("%1 is restored and active").arg(hex(target)),
                          [&] { return !minimized(target) && activeWindow() == target; }, [&] { return describeDesktop(); }));
}

TEST_F(ActionKeysOverXterms, TheCloseKeyEndsTheSecondCardsXtermAndLeavesTheOthers)
{
    ASSERT_NO_FATAL_FAILURE(startDesktop());
    const xcb_window_t target = pressOnSecondCard(kCloseKey);
    ASSERT_NE(target, xcb_window_t(XCB_NONE));
    EXPECT_TRUE(waitUntil(QStringLiteral("%1 is gone and its xterm has ended").arg(hex(target)),
                          [&] {
                              // Nothing runs the event loop here: a wait of no time reaps the ended one.
                              const auto ended = std::count_if(apps.begin(), apps.end(), [](const auto& app) {
                                  return app->waitForFinished(0) || app->state() == QProcess::NotRunning;
                              });
                              return !listed(target) && ended == 1;
                          },
                          [&] { return describeDesktop(); }));
    // The session goes on over the two left.
    EXPECT_TRUE(panel().has_value()) << describeDesktop().toStdString();
    ASSERT_NO_FATAL_FAILURE(cancelSession());
    EXPECT_TRUE(listed(order[0]) && listed(order[2])) << describeDesktop().toStdString();
    EXPECT_EQ(hex(activeWindow()), hex(order[0])) << describeDesktop().toStdString();
}

TEST_F(ActionKeysOverXterms, TheFullScreenKeyPutsTheSecondCardsWindowInFullScreenAndASecondPressTakesItOut)
{
    ASSERT_NO_FATAL_FAILURE(startDesktop());
    const xcb_window_t target = pressOnSecondCard(kFullScreenKey);
    ASSERT_NE(target, xcb_window_t(XCB_NONE));
    EXPECT_TRUE(waitUntil(QStringLiteral("%1 is in full screen").arg(hex(target)), [&] { return fullScreen(target); },
                          [&] { return describeDesktop(); }));
    tap(kFullScreenKey);
    EXPECT_TRUE(waitUntil(QStringLiteral("%1 is out of full screen").arg(hex(target)), [&] { return !fullScreen(target); },
                          [&] { return describeDesktop(); }));
    ASSERT_NO_FATAL_FAILURE(cancelSession());
    EXPECT_FALSE(fullScreen(target)) << describeDesktop().toStdString();
    EXPECT_FALSE(fullScreen(order[0]) || fullScreen(order[2])) << describeDesktop().toStdString();
}

// An app of two windows on the second card: hiding it minimizes both and no other window; the
// highlight then moves on to another app's card, and once back on one of the app's cards, the same
// key shows them again.
TEST_F(ActionKeysOverXterms, TheHideKeyMinimizesEveryWindowOfTheSecondCardsAppAndTheNextPressOnItShowsThemAgain)
{
    ASSERT_NO_FATAL_FAILURE(startDesktop());
    auto fixture = std::make_unique<QProcess>();
    fixture->start(QStringLiteral(VELMOR_X11_FIXTURE), {QStringLiteral("2"), QStringLiteral("Other")});
    ASSERT_TRUE(fixture->waitForStarted());
    apps.push_back(std::move(fixture));
    std::vector<xcb_window_t> other;
    ASSERT_TRUE(waitUntil(QStringLiteral("the other app's two windows are shown, one of them active"),
                          [&] {
                              other = clientsOfClass(kFixtureClass);
                              return other.size() == 2 && std::find(other.begin(), other.end(), activeWindow()) != other.end();
                          },
                          [&] { return describeDesktop(); }));
    ASSERT_NO_FATAL_FAILURE(openAllApps());
    ASSERT_EQ(order.size(), 5u) << describeDesktop().toStdString();
    ASSERT_NE(std::find(other.begin(), other.end(), order[1]), other.end()) << "the second card is the other app's";
    const std::vector<xcb_window_t> terms = clientsOfClass(QStringLiteral("XTerm"));
    const auto allMinimized = [&](const std::vector<xcb_window_t>& windows, bool state) {
        return std::all_of(windows.begin(), windows.end(), [&](xcb_window_t w) { return minimized(w) == state; });
    };
    ASSERT_NO_FATAL_FAILURE(waitForKeyboard());
    tap(kTab);
    tap(kHideKey);
    EXPECT_TRUE(waitUntil(QStringLiteral("both of the app's windows are minimized"), [&] { return allMinimized(other, true); },
                          [&] { return describeDesktop(); }));
    EXPECT_TRUE(allMinimized(terms, false)) << describeDesktop().toStdString();
    // The highlight moved to the next card (the third): around the five to the second again.
    for (int i = 0; i < 4; ++i) tap(kTab);
    tap(kHideKey);
    EXPECT_TRUE(waitUntil(QStringLiteral("both of the app's windows are shown again"), [&] { return allMinimized(other, false); },
                          [&] { return describeDesktop(); }));
    EXPECT_TRUE(allMinimized(terms, false)) << describeDesktop().toStdString();
    ASSERT_NO_FATAL_FAILURE(cancelSession());
    EXPECT_TRUE(allMinimized(other, false)) << describeDesktop().toStdString();
}

// The classic popup opens on the left half; Super's release splits the window there.
TEST_F(ActionKeysOverXterms, TheSplitKeyAndSupersReleasePutTheSecondCardsWindowOnTheLeftHalf)
{
    ASSERT_NO_FATAL_FAILURE(startDesktop());
    const QRect area = workArea();
    ASSERT_FALSE(area.isEmpty());
    const xcb_window_t target = pressOnSecondCard(kSplitKey);
    ASSERT_NE(target, xcb_window_t(XCB_NONE));
    const QRect before = frameOf(target);
    ASSERT_NO_FATAL_FAILURE(waitForSplitPopup());
    release(kSuperL);
    const QRect left(area.x(), area.y(), area.width() / 2, area.height());
    EXPECT_TRUE(waitUntil(QStringLiteral("%1 fills the left half %2").arg(hex(target), describe(left)),
                          [&] { return fills(frameOf(target), left); },
                          [&] { return QStringLiteral("frame %1 (was %2); ").arg(describe(frameOf(target)), describe(before)) + describeDesktop(); }));
    EXPECT_TRUE(waitUntil(QStringLiteral("%1 is active").arg(hex(target)), [&] { return activeWindow() == target; },
                          [&] { return describeDesktop(); }));
}

// While the popup is open, the panel's hold on the keyboard brings the quick keys in: F2 chooses
// the right half, with no tap of the system's.
TEST_F(ActionKeysOverXterms, ASplitQuickKeyInTheOpenPopupChoosesItsHalf)
{
    setSetting(QStringLiteral("switcherSplitQuickKey.enabled"), platform::Value(true));
    ASSERT_NO_FATAL_FAILURE(startDesktop());
    const QRect area = workArea();
    ASSERT_FALSE(area.isEmpty());
    const xcb_window_t target = pressOnSecondCard(kSplitKey);
    ASSERT_NE(target, xcb_window_t(XCB_NONE));
    ASSERT_NO_FATAL_FAILURE(waitForSplitPopup());
    tap(kRightHalfQuickKey);
    ASSERT_TRUE(waitUntil(QStringLiteral("the quick key chose the right half"),
                          [&] { return velmorLog().contains(QStringLiteral("分屏弹窗快速键直选 kind=right")); },
                          [&] { return velmorLog().right(600); }));
    release(kSuperL);
    const QRect right(area.x() + area.width() / 2, area.y(), area.width() - area.width() / 2, area.height());
    EXPECT_TRUE(waitUntil(QStringLiteral("%1 fills the right half %2").arg(hex(target), describe(right)),
                          [&] { return fills(frameOf(target), right); },
                          [&] { return QStringLiteral("frame %1; ").arg(describe(frameOf(target))) + describeDesktop(); }));
}

// The ring opens at the pointer; a press on its centre outside the panel and a drag carry it along.
TEST_F(ActionKeysOverXterms, TheSplitRingFollowsThePointerDraggingItsCentre)
{
    setSetting(QStringLiteral("switcher.splitLayoutStyle"), platform::Value(QStringLiteral("radial")));
    ASSERT_NO_FATAL_FAILURE(startDesktop());
    const QPoint start(300, 300), end(520, 420);
    movePointer(start.x(), start.y());
    ASSERT_NO_FATAL_FAILURE(openAllApps());
    ASSERT_FALSE(shown.frame.contains(start)) << "the ring must open outside the panel";
    ASSERT_NO_FATAL_FAILURE(waitForKeyboard());
    tap(kTab);
    tap(kSplitKey);
    std::optional<QRect> ring;
    ASSERT_TRUE(waitUntil(QStringLiteral("the ring shows around the pointer"),
                          [&] { return (ring = velmorWindowSized(kRingSide)) && ring->contains(start); },
                          [&] { return describeDesktop(); }));
    // The ring takes the pointer where it is when the press is handled: the drag starts once it was.
    button(true);
    ASSERT_TRUE(waitUntil(QStringLiteral("the press grabs the ring's centre"),
                          [&] { return velmorLog().contains(QStringLiteral("分屏圆环开始中心拖拽")); },
                          [&] { return velmorLog().right(600); }));
    for (int step = 1; step <= 4; ++step)
        movePointer(start.x() + (end.x() - start.x()) * step / 4, start.y() + (end.y() - start.y()) * step / 4);
    EXPECT_TRUE(waitUntil(QStringLiteral("the ring's centre follows the pointer to %1,%2").arg(end.x()).arg(end.y()),
                          [&] {
                              ring = velmorWindowSized(kRingSide);
                              return ring && (ring->center() - end).manhattanLength() <= 4;
                          },
                          [&] { return ring ? describe(*ring) : QStringLiteral("no ring"); }));
    button(false);
    EXPECT_TRUE(waitUntil(QStringLiteral("the release lets the ring go"),
                          [&] { return velmorLog().contains(QStringLiteral("分屏圆环结束中心拖拽")); },
                          [&] { return velmorLog().right(600); }));
    EXPECT_TRUE(panel().has_value()) << "the drag ended the session: " << describeDesktop().toStdString();
    // Esc closes the ring first, then the panel.
    tap(kEscape);
    ASSERT_NO_FATAL_FAILURE(cancelSession());
}

} // namespace

} // namespace velmor::x11::endtoend
