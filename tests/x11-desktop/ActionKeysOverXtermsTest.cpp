// The panel's action keys and its pointer end to end over ordinary 80×24 xterms: velmor
// --desktop=x11 under openbox, the all-apps panel opened with Super+Tab, one Tab to the second card,
// the action's key or a click, and what it did read from the window manager. A session that should
// choose nothing ends with Esc before Super goes up: a release that confirms a card focuses it,
// which would undo a minimize or a hide.
// The card order is read from the window manager when the panel opens (VelmorOnX11::cardOrder).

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
        order = cardOrder();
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

    // Velmor's mapped top-level window of exactly this size (the ring of the radial split popup).
    std::optional<QRect> velmorWindowSized(int side) const
    {
        for (const Panel& w : velmorWindows())
            if (w.frame.size() == QSize(side, side)) return w.frame;
        return std::nullopt;
    }

    // Velmor's mapped top-level window of exactly this size (the ring of the radial split popup).
    bool ringShown() const { return velmorWindowSized(kRingSide).has_value(); }
    // The window the ring's size `share` of the work area is, centred on `pointer` and kept inside.
    QRect ringFrame(QSizeF share, QPoint pointer) const
    {
        const QRect area = workArea();
        const QSize size(int(area.width() * share.width()), int(area.height() * share.height()));
        const int x = std::clamp(pointer.x() - size.width() / 2, area.left(), area.right() + 1 - size.width());
        const int y = std::clamp(pointer.y() - size.height() / 2, area.top(), area.bottom() + 1 - size.height());
        return QRect(QPoint(x, y), size);
    }
    // The session has ended: no panel, no ring, and the keyboard is free again.
    void expectSessionGone()
    {
        EXPECT_TRUE(waitForNoPanel());
        EXPECT_FALSE(ringShown());
        EXPECT_TRUE(waitUntil(QStringLiteral("the keyboard is free"), [&] { return !keyboardHeldElsewhere(); },
                              [&] { return describeDesktop(); }));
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
    const std::vector<xcb_window_t> other = startFixture(2, QStringLiteral("Other"));
    ASSERT_EQ(other.size(), 2u);
    ASSERT_TRUE(waitUntil(QStringLiteral("the other app's two windows are shown, one of them active"),
                          [&] { return std::find(other.begin(), other.end(), activeWindow()) != other.end(); },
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
    // The window manager hands the focus on to an xterm, in its own time.
    ASSERT_TRUE(waitUntil(QStringLiteral("an xterm is active"),
                          [&] { return std::find(terms.begin(), terms.end(), activeWindow()) != terms.end(); },
                          [&] { return describeDesktop(); }));
    // The highlight moved to the next card (the third): around the five to the second again. Showing
    // the app again leaves the focus where the hide left it.
    for (int i = 0; i < 4; ++i) tap(kTab);
    const xcb_window_t focused = activeWindow();
    tap(kHideKey);
    EXPECT_TRUE(waitUntil(QStringLiteral("both of the app's windows are shown again"), [&] { return allMinimized(other, false); },
                          [&] { return describeDesktop(); }));
    EXPECT_TRUE(allMinimized(terms, false)) << describeDesktop().toStdString();
    EXPECT_EQ(hex(activeWindow()), hex(focused)) << describeDesktop().toStdString();
    ASSERT_NO_FATAL_FAILURE(cancelSession());
    EXPECT_TRUE(allMinimized(other, false)) << describeDesktop().toStdString();
}

// A minimized xterm put in full screen from its card: the release focuses that very window, in full
// screen and in front. An app whose windows are all minimized is not a hidden one, so the release
// does not reopen its app, which would bring forward another xterm of the same desktop entry.
TEST_F(ActionKeysOverXterms, TheFullScreenKeyOnAMinimizedCardLeavesThatWindowInFullScreenAndFocused)
{
    writeDesktopEntry(QStringLiteral("velmor-test-xterm"), QStringLiteral("XTerm"), QStringLiteral("xterm"), QStringLiteral("XTerm"));
    ASSERT_NO_FATAL_FAILURE(startDesktop());
    // Not the first xterm: a second launch of the entry would bring the first one forward.
    const std::vector<xcb_window_t> terms = clientsOfClass(QStringLiteral("XTerm"));
    const auto notFirst = std::find_if(terms.begin(), terms.end(), [&](xcb_window_t w) {
        return titleOf(w) != QStringLiteral("term 1") && w != activeWindow();
    });
    ASSERT_NE(notFirst, terms.end()) << describeDesktop().toStdString();
    const xcb_window_t target = *notFirst;
    minimize(target);
    ASSERT_TRUE(waitUntil(QStringLiteral("%1 is minimized").arg(hex(target)), [&] { return minimized(target); },
                          [&] { return describeDesktop(); }));
    ASSERT_NO_FATAL_FAILURE(openAllApps());
    const auto at = std::find(order.begin(), order.end(), target);
    ASSERT_NE(at, order.end()) << describeDesktop().toStdString();
    ASSERT_NO_FATAL_FAILURE(waitForKeyboard());
    for (auto i = order.begin(); i != at; ++i) tap(kTab);
    tap(kFullScreenKey);
    ASSERT_TRUE(waitUntil(QStringLiteral("%1 is in full screen").arg(hex(target)), [&] { return fullScreen(target); },
                          [&] { return describeDesktop(); }));
    release(kSuperL);
    EXPECT_TRUE(waitUntil(QStringLiteral("%1 is active, in full screen and in front").arg(hex(target)),
                          [&] {
                              return activeWindow() == target && fullScreen(target) && !minimized(target) &&
                                     stackingFrontToBack().front() == target && velmorLog().contains(QStringLiteral("隐式聚焦 wid="));
                          },
                          [&] { return describeDesktop(); }));
    EXPECT_FALSE(velmorLog().contains(QStringLiteral("按键当下立即 reopen"))) << velmorLog().right(1200).toStdString();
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

// A click on a card confirms it at once, Super still held: its window comes to the front with the
// focus, and the panel and its hold on the keyboard go.
TEST_F(ActionKeysOverXterms, AClickOnACardActivatesItsWindowAndEndsTheSession)
{
    ASSERT_NO_FATAL_FAILURE(startDesktop());
    ASSERT_NO_FATAL_FAILURE(openAllApps());
    ASSERT_EQ(order.size(), 3u) << describeDesktop().toStdString();
    ASSERT_NO_FATAL_FAILURE(waitForKeyboard());
    // The third of three cards in a row.
    const QPoint third(shown.frame.x() + shown.frame.width() * 5 / 6, shown.frame.center().y());
    movePointer(third.x(), third.y());
    button(true);
    button(false);
    EXPECT_TRUE(waitUntil(QStringLiteral("the third card's window %1 is active").arg(hex(order[2])),
                          [&] { return activeWindow() == order[2]; }, [&] { return describeDesktop(); }));
    ASSERT_NO_FATAL_FAILURE(expectSessionGone());
    release(kSuperL);
    EXPECT_EQ(hex(activeWindow()), hex(order[2])) << describeDesktop().toStdString();
}

// Hovering a sector of the ring chooses its size, and Super's release puts the window there, centred
// on the pointer and kept inside the work area; the session ends with it. The pointer reaches velmor
// through its click-catching windows over the desktop, through the panel's own window over the panel.
TEST_F(ActionKeysOverXterms, HoveringEachSectorOfTheSplitRingAndReleasingSuperPutsTheWindowThere)
{
    struct Sector {
        const char* size;
        QPoint fromCentre; // where the pointer rests, the ring's band being 32 to 76 points out
        QSizeF share;      // of the work area
        bool overPanel;    // the ring opens over the panel, else over the desktop beside it
    };
    const Sector sectors[] = {
        {"halfHeight", {0, -50}, {1, 0.5}, false},
        {"halfWidth", {50, 0}, {0.5, 1}, true},
        {"quarter", {0, 50}, {0.5, 0.5}, false},
        {"full", {-50, 0}, {1, 1}, true},
    };
    setSetting(QStringLiteral("switcher.splitLayoutStyle"), platform::Value(QStringLiteral("radial")));
    ASSERT_NO_FATAL_FAILURE(startDesktop());
    for (const Sector& sector : sectors) {
        SCOPED_TRACE(sector.size);
        QPoint centre(300, 300);
        movePointer(centre.x(), centre.y());
        ASSERT_NO_FATAL_FAILURE(openAllApps());
        if (sector.overPanel) centre = shown.frame.center();
        ASSERT_EQ(shown.frame.contains(centre), sector.overPanel);
        movePointer(centre.x(), centre.y());
        ASSERT_NO_FATAL_FAILURE(waitForKeyboard());
        tap(kTab);
        tap(kSplitKey);
        ASSERT_TRUE(waitUntil(QStringLiteral("the ring shows around the pointer"),
                              [&] {
                                  const std::optional<QRect> ring = velmorWindowSized(kRingSide);
                                  return ring && ring->contains(centre);
                              },
                              [&] { return describeDesktop(); }));
        const QPoint rest = centre + sector.fromCentre;
        movePointer(rest.x(), rest.y());
        // Super's release and the pointer may come to velmor on two connections: it lets go once the
        // hover was taken.
        const QString chosen = QStringLiteral("圆环命中变化 size=") + QString::fromLatin1(sector.size);
        ASSERT_TRUE(waitUntil(QStringLiteral("the hover chooses %1").arg(QString::fromLatin1(sector.size)),
                              [&] { return velmorLog().count(chosen) > 0; }, [&] { return velmorLog().right(600); }));
        release(kSuperL);
        // The highlighted card's window, whichever it is, is moved and then focused.
        const QRect frame = ringFrame(sector.share, rest);
        EXPECT_TRUE(waitUntil(QStringLiteral("the active window fills %1").arg(describe(frame)),
                              [&] { return std::count(order.begin(), order.end(), activeWindow()) == 1 && fills(frameOf(activeWindow()), frame); },
                              [&] { return QStringLiteral("active frame %1; ").arg(describe(frameOf(activeWindow()))) + describeDesktop(); }));
        ASSERT_NO_FATAL_FAILURE(expectSessionGone());
    }
}

// A release of Super while the ring has no size yet (the pointer in its middle) moves nothing and
// keeps the session, so that Super held again can still choose one; Esc then closes the ring, a
// second the panel, and the keyboard is free again.
TEST_F(ActionKeysOverXterms, ReleasingSuperWithNoSizeOnTheRingMovesNothingAndTwoEscapesEndTheSession)
{
    setSetting(QStringLiteral("switcher.splitLayoutStyle"), platform::Value(QStringLiteral("radial")));
    ASSERT_NO_FATAL_FAILURE(startDesktop());
    const QPoint centre(300, 300);
    movePointer(centre.x(), centre.y());
    ASSERT_NO_FATAL_FAILURE(openAllApps());
    ASSERT_EQ(order.size(), 3u) << describeDesktop().toStdString();
    std::vector<QRect> before;
    for (xcb_window_t w : order) before.push_back(frameOf(w));
    ASSERT_NO_FATAL_FAILURE(waitForKeyboard());
    tap(kTab);
    tap(kSplitKey);
    ASSERT_TRUE(waitUntil(QStringLiteral("the ring shows around the pointer"), [&] { return ringShown(); },
                          [&] { return describeDesktop(); }));
    release(kSuperL);
    ASSERT_TRUE(waitUntil(QStringLiteral("the release finds no size"),
                          [&] { return velmorLog().contains(QStringLiteral("松键确认圆环分屏：无选中尺寸")); },
                          [&] { return velmorLog().right(600); }));
    EXPECT_TRUE(ringShown());
    EXPECT_TRUE(panel().has_value()) << describeDesktop().toStdString();
    tap(kEscape);
    EXPECT_TRUE(waitUntil(QStringLiteral("the first Esc closes the ring"), [&] { return !ringShown(); },
                          [&] { return describeDesktop(); }));
    EXPECT_TRUE(panel().has_value()) << "one Esc closed the panel with the ring: " << describeDesktop().toStdString();
    tap(kEscape);
    ASSERT_NO_FATAL_FAILURE(expectSessionGone());
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(describe(frameOf(order[i])), describe(before[i])) << hex(order[i]).toStdString();
}

} // namespace

} // namespace velmor::x11::endtoend
