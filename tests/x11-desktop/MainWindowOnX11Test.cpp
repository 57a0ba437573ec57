// The main window on a real X11 desktop: velmor --desktop=x11 started normally (not as a login
// item) under openbox, which runs no compositing manager, over ordinary 80×24 xterms. The main
// window is a clear window over the whole screen where a compositor shows what lies behind it, and
// as large as what it draws where none runs: it must leave the desktop around its content alone
// rather than show black, take the keyboard from the xterm that had it, and let the switcher's panel
// show above it.

#include "VelmorOnX11.h"

#include <xcb/xtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <set>
#include <cstdlib>

namespace velmor::x11::endtoend {

namespace {

constexpr QRgb kTermColour = 0xc03030;
constexpr int kMostOfTheXterm = 20000; // most of an 80×24 xterm, not a stray edge

class MainWindowOnX11 : public VelmorOnX11 {
protected:
    // Velmor's managed window (the main window), none while it is not shown.
    xcb_window_t mainWindow() const
    {
        for (xcb_window_t w : stackingFrontToBack()) {
            const auto pid = user->property(user->requestProperty(w, Atom::netWmPid, XCB_ATOM_CARDINAL)).cardinal();
            if (pid && int64_t(*pid) == velmorPid() && !minimized(w)) return w;
        }
        return XCB_NONE;
    }
    ::testing::AssertionResult waitForMainWindow(xcb_window_t* found)
    {
        return waitUntil(QStringLiteral("velmor's main window is shown"), [&] { return (*found = mainWindow()) != XCB_NONE; },
                         [&] { return describeDesktop(); });
    }
    int termPixels(const QRect& area) const { return spotOf(screenPicture(area), kTermColour).pixels; }
    // The share of the pixels that differ between two pictures of one area (1 when they cannot be
    // compared).
    static double changedShare(const QImage& before, const QImage& after)
    {
        if (before.size() != after.size() || before.isNull()) return 1;
        int changed = 0;
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x) changed += (before.pixel(x, y) & 0xFFFFFF) != (after.pixel(x, y) & 0xFFFFFF);
        return double(changed) / (before.width() * before.height());
    }

    // The 32-bit words of a window's _NET_WM_ICON: width, height and the pixels of each picture.
    size_t iconWords(xcb_window_t window) const
    {
        xcb_connection_t* c = user->raw();
        const char name[] = "_NET_WM_ICON";
        auto atom = std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)>(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(sizeof name - 1), name), nullptr), &std::free);
        if (!atom) return 0;
        return user->property(user->requestProperty(window, atom->atom, XCB_ATOM_CARDINAL, 1u << 20)).cardinals().size();
    }

    // What a compositing manager announces: the screen's _NET_WM_CM_S0 selection, owned by a
    // window of the test's own while `own` holds.
    void announceCompositor(bool own)
    {
        xcb_connection_t* c = user->raw();
        const char name[] = "_NET_WM_CM_S0";
        auto atom = std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)>(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(sizeof name - 1), name), nullptr), &std::free);
        ASSERT_TRUE(atom);
        if (own && compositorWindow == XCB_NONE) {
            compositorWindow = xcb_generate_id(c);
            xcb_create_window(c, 0, compositorWindow, user->root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                              XCB_COPY_FROM_PARENT, 0, nullptr);
            xcb_set_selection_owner(c, compositorWindow, atom->atom, XCB_CURRENT_TIME);
        } else if (!own && compositorWindow != XCB_NONE) {
            // A compositor that stops lets its window go with it.
            xcb_destroy_window(c, compositorWindow);
            compositorWindow = XCB_NONE;
        }
        user->flush();
    }
    void TearDown() override
    {
        if (user) announceCompositor(false);
        VelmorOnX11::TearDown();
    }

    xcb_window_t compositorWindow = XCB_NONE;
};

// Esc goes to the main window, which closes; nothing reaches the xterm, which echoes every key it
// gets into a file.
TEST_F(MainWindowOnX11, ANormalStartTakesTheKeyboardSoEscapeClosesTheMainWindowAndTheXtermGetsNoKey)
{
    const QString typed = home.folder(QStringLiteral("typed"));
    const xcb_window_t term =
        startXterm(QStringLiteral("term typing"), QStringLiteral("#1e8c8c"), 40, 40, kOrdinaryXterm,
                   {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("stty -icanon -echo; exec cat > '%1'").arg(typed)});
    ASSERT_NE(term, xcb_window_t(XCB_NONE));
    ASSERT_TRUE(waitUntil(QStringLiteral("the xterm has the focus"), [&] { return activeWindow() == term && QFile::exists(typed); },
                          [&] { return describeDesktop(); }));
    ASSERT_TRUE(startVelmor(false));
    xcb_window_t shown = XCB_NONE;
    ASSERT_TRUE(waitForMainWindow(&shown));
    ASSERT_TRUE(waitUntil(QStringLiteral("the main window has the focus"), [&] { return activeWindow() == shown; },
                          [&] { return describeDesktop(); }));
    tap(kEscape);
    EXPECT_TRUE(waitUntil(QStringLiteral("the main window is closed"), [&] { return mainWindow() == XCB_NONE; },
                          [&] { return describeDesktop(); }));
    QFile file(typed);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toHex().toStdString(), "") << "the xterm got keys";
}

// Without a compositor the main window is a window as large as what it draws, in the middle of the
// screen: the xterm in the corner shows beside it. A compositor that starts has it shown whole, over
// the visible frame, its clear parts left to the compositor (nothing composites on this display, so
// the server reads them back black); when it stops, the window is as large as its content again.
TEST_F(MainWindowOnX11, WithoutACompositorTheMainWindowIsAsLargeAsItsContentAndFollowsOneThatStartsOrStops)
{
    const xcb_window_t term = startXterm(QStringLiteral("term red"), QStringLiteral("#c03030"), 60, 60, kOrdinaryXterm);
    ASSERT_NE(term, xcb_window_t(XCB_NONE));
    const QRect area = clientArea(term);
    ASSERT_GT(termPixels(area), kMostOfTheXterm) << "the xterm shows before velmor starts";
    ASSERT_TRUE(startVelmor(false));
    xcb_window_t shown = XCB_NONE;
    ASSERT_TRUE(waitForMainWindow(&shown));
    const auto asLargeAsItsContent = [&] {
        const xcb_window_t main = mainWindow();
        const QRect frame = clientArea(main);
        return main != XCB_NONE && !frame.isEmpty() && !frame.intersects(area) && frame.width() < 1000;
    };
    ASSERT_TRUE(waitUntil(QStringLiteral("the main window is active, as large as what it draws, clear of the xterm"),
                          [&] { return activeWindow() == shown && asLargeAsItsContent(); }, [&] { return describeDesktop(); }));
    EXPECT_TRUE(waitUntil(QStringLiteral("the xterm shows beside the main window"), [&] { return termPixels(area) > kMostOfTheXterm; },
                          [&] { return QStringLiteral("%1 pixels of the xterm's colour").arg(termPixels(area)); }));

    ASSERT_NO_FATAL_FAILURE(announceCompositor(true));
    const auto drawnTermPixels = [&] { return spotOf(serverPicture(area), kTermColour).pixels; };
    EXPECT_TRUE(waitUntil(QStringLiteral("the main window is shown whole, its clear parts left to the compositor"),
                          [&] { return clientArea(mainWindow()).contains(area) && drawnTermPixels() == 0; },
                          [&] { return QStringLiteral("%1 pixels of the xterm's colour; ").arg(drawnTermPixels()) + describeDesktop(); }));
    ASSERT_NO_FATAL_FAILURE(announceCompositor(false));
    EXPECT_TRUE(waitUntil(QStringLiteral("the main window is as large as its content again, the xterm shows"),
                          [&] { return asLargeAsItsContent() && termPixels(area) > kMostOfTheXterm; },
                          [&] { return QStringLiteral("%1 pixels of the xterm's colour; ").arg(termPixels(area)) + describeDesktop(); }));
}

// The main window stays open behind the window a session brings forward, over ordinary xterms as a
// user has them. Each session's panel must reach the screen over it: within the panel's frame the
// screen no longer shows what it showed before the press.
TEST_F(MainWindowOnX11, ThePanelShowsOverTheOpenMainWindowOnceAnotherWindowIsActive)
{
    for (const int i : {1, 2, 3}) ASSERT_NE(startXterm(QStringLiteral("term %1").arg(i), {}, 60 * i, 50 * i), xcb_window_t(XCB_NONE));
    ASSERT_TRUE(startVelmor(false));
    xcb_window_t shown = XCB_NONE;
    ASSERT_TRUE(waitForMainWindow(&shown));
    ASSERT_TRUE(waitUntil(QStringLiteral("the main window has the focus and the switcher's start-up prewarm is done"),
                          [&] { return activeWindow() == shown && velmorLog().contains(QStringLiteral("[AppWindowSwitcher] 启动预热完成")); },
                          [&] { return describeDesktop(); }));

    for (const int session : {1, 2}) {
        const QImage before = screenPicture();
        press(kSuperL);
        tap(kTab);
        Panel open;
        ASSERT_TRUE(waitForPanel(&open));
        // The window manager shows the main window's icon and never sees the panel: Velmor's icon
        // goes with the one (its 128-pixel picture and the smaller ones), not with the other.
        EXPECT_GT(iconWords(shown), size_t(128 * 128));
        EXPECT_LE(iconWords(open.window), size_t(2 + 1));
        const auto changed = [&] { return changedShare(before.copy(open.frame), screenPicture(open.frame)); };
        EXPECT_TRUE(waitUntil(QStringLiteral("session %1's panel shows on the screen").arg(session), [&] { return changed() > 0.5; },
                              [&] { return QStringLiteral("%1 of the panel's frame changed; ").arg(changed()) + describeDesktop(); }));
        release(kSuperL);
        ASSERT_TRUE(waitUntil(QStringLiteral("an xterm is active, the main window still open behind it"),
                              [&] { return !panel() && activeWindow() != shown && mainWindow() != XCB_NONE; },
                              [&] { return describeDesktop(); }));
    }
}

// Started again, velmor hands its request to the instance that runs and ends with 0: a login
// start asks for nothing, an ordinary one for the main window, which the running instance shows.
// An instance killed outright leaves its socket behind; the next start takes it over and runs.
TEST_F(MainWindowOnX11, StartedAgainVelmorShowsTheRunningOnesMainWindowAndAKilledOnesSocketIsTakenOver)
{
    ASSERT_TRUE(startVelmor(true));
    const auto startAgain = [&](bool asLoginItem, const QString& output) {
        QProcess second;
        home.start(second, QStringLiteral(VELMOR_PROGRAM), asLoginItem, output);
        const bool ended = second.waitForFinished(int(kProgramStartWait.count()));
        EXPECT_TRUE(ended) << "a second start still runs";
        if (!ended) second.kill();
        second.waitForFinished();
        return ended && second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    };
    EXPECT_EQ(startAgain(true, QStringLiteral("login-again.out")), 0);
    EXPECT_EQ(mainWindow(), xcb_window_t(XCB_NONE));

    EXPECT_EQ(startAgain(false, QStringLiteral("again.out")), 0);
    xcb_window_t shown = XCB_NONE;
    EXPECT_TRUE(waitForMainWindow(&shown));
    EXPECT_EQ(velmor->state(), QProcess::Running);

    velmor->kill();
    velmor->waitForFinished();
    ASSERT_TRUE(QDir(home.folder(QStringLiteral("runtime"))).entryList(QDir::System).join(u' ').contains(QStringLiteral(".socket")))
        << "a killed instance leaves its socket";
    EXPECT_TRUE(startVelmor(true)) << "the next start took the socket over";
}

// A system tray (trayer, docked at the top of the screen as desktop panels are) shows Velmor's
// glyph: the item never shows empty. A left click on it opens the main window; while the main window
// is open the tray still gets its clicks: the right button opens the item's menu.
TEST_F(MainWindowOnX11, TheTrayShowsVelmorsGlyphAndItsClicksReachItWhileTheMainWindowIsOpen)
{
    auto tray = std::make_unique<QProcess>();
    tray->start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                                          QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24"),
                                          QStringLiteral("--SetDockType"), QStringLiteral("true"), QStringLiteral("--SetPartialStrut"), QStringLiteral("true")});
    ASSERT_TRUE(tray->waitForStarted()) << "trayer is not installed: ./setup.sh installs it";
    apps.push_back(std::move(tray));
    ASSERT_TRUE(waitUntil(QStringLiteral("the tray is up"), [&] { return !clientsOfClass(QStringLiteral("trayer")).empty(); },
                          [&] { return describeDesktop(); }, kProgramStartWait));
    ASSERT_TRUE(startVelmor(true));

    // Velmor's window inside the tray's, once the tray has taken it in.
    const auto trayItem = [&]() -> xcb_window_t {
        xcb_connection_t* c = user->raw();
        std::vector<xcb_window_t> waiting = clientsOfClass(QStringLiteral("trayer"));
        while (!waiting.empty()) {
            const xcb_window_t w = waiting.back();
            waiting.pop_back();
            std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr), &std::free);
            if (!tree) continue;
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
                const auto pid = user->property(user->requestProperty(children[i], Atom::netWmPid, XCB_ATOM_CARDINAL)).cardinal();
                if (pid && int64_t(*pid) == velmorPid() && clientArea(children[i]).width() > 8) return children[i];
                waiting.push_back(children[i]);
            }
        }
        return XCB_NONE;
    };
    xcb_window_t item = XCB_NONE;
    ASSERT_TRUE(waitUntil(QStringLiteral("velmor's item is in the tray"), [&] { return (item = trayItem()) != XCB_NONE; },
                          [&] { return describeDesktop(); }));
    const QRect area = clientArea(item);
    // The glyph: light pixels and their dark edge, on the panel's one colour.
    const auto drawn = [&] {
        const QImage picture = screenPicture(area);
        std::set<QRgb> colours;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) colours.insert(picture.pixel(x, y) & 0xFFFFFF);
        return colours.size();
    };
    EXPECT_TRUE(waitUntil(QStringLiteral("the item shows the glyph"), [&] { return drawn() > 8; },
                          [&] { return QStringLiteral("%1 colours in the item").arg(drawn()); }));
    EXPECT_FALSE(velmorLog().contains(QStringLiteral("No Icon set")));

    const auto click = [&](uint8_t button) {
        movePointer(area.center().x(), area.center().y());
        for (const uint8_t type : {uint8_t(XCB_BUTTON_PRESS), uint8_t(XCB_BUTTON_RELEASE)})
            xcb_test_fake_input(user->raw(), type, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        user->flush();
    };
    click(1);
    xcb_window_t shown = XCB_NONE;
    ASSERT_TRUE(waitForMainWindow(&shown));

    // Velmor's menu: a popup of its own, mapped at the top level.
    const auto menuShown = [&] {
        xcb_connection_t* c = user->raw();
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(xcb_query_tree_reply(c, xcb_query_tree(c, user->root()), nullptr), &std::free);
        if (!tree) return false;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr), &std::free);
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !attributes->override_redirect) continue;
            const auto pid = user->property(user->requestProperty(children[i], Atom::netWmPid, XCB_ATOM_CARDINAL)).cardinal();
            const QRect frame = clientArea(children[i]);
            if (pid && int64_t(*pid) == velmorPid() && frame.top() <= area.bottom() + 8 && frame.height() > 40) return true;
        }
        return false;
    };
    ASSERT_FALSE(menuShown());
    click(3);
    EXPECT_TRUE(waitUntil(QStringLiteral("the item's menu opens under it"), menuShown, [&] { return describeDesktop(); }));
    tap(kEscape);
}

} // namespace

} // namespace velmor::x11::endtoend
