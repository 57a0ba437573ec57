#pragma once
// The velmor program itself on the X11 test desktop (tools/x11/test-desktop.sh), driven as a user
// drives it: real xterms and apps, keys pressed through XTEST, and what happens read from the window
// manager's properties on the root and from the screen. Velmor runs as a child in a home of its own
// (test::VelmorChildHome), so the settings a test writes first are the ones it starts with.
//
// Every wait is "until, at most 5 s" (20 s for a program the test starts to show its window),
// polling the display (these are real processes on their own clocks), and fails with the last
// state seen. A failing test leaves a picture of the screen in
// <build>/x11-failures/ and prints Velmor's log, so that CI's output shows both.
//
// Without a display the tests skip, unless VELMOR_REQUIRE_X11=1, where that is a failure.

#include "launcher/DockApp.h"
#include "platform/events/KeyCodes.h"
#include "platform/events/KeySymbols.h"
#include "platform/Value.h"
#include "platform/x11/Connection.h"
#include "platform/x11/KeyboardMap.h"
#include "support/OwnTestDesktop.h"
#include "support/VelmorChildHome.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace velmor::x11::endtoend {

// The size of the xterms users run: an 80×24 terminal.
inline const QSize kOrdinaryXterm(80, 24);
inline constexpr events::KeySymbol kSuperL = 0xffeb, kAltL = 0xffe9, kTab = 0xff09, kEscape = 0xff1b, kDigitOne = '1';
// The panel's close and split keys by default, as the keyboard's symbols.
inline constexpr events::KeySymbol kCloseKey = 'w', kSplitKey = 'q';

// A test desktop of the test's own (test::OwnTestDesktop), e.g. with "VELMOR_X11_COMPOSITOR=1":
// DISPLAY names it while this lives, and the shared one again after.
class PrivateTestDesktop : public test::OwnTestDesktop {
public:
    explicit PrivateTestDesktop(const QStringList& environment = {})
        : OwnTestDesktop(QStringLiteral(VELMOR_TEST_DESKTOP), environment)
    {
    }
};

class VelmorOnX11 : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // How long a reaction of velmor or of the window manager may take, and how long a program the
    // test starts (an xterm, the hostile client) may take to show its window: a process start on a
    // loaded machine (a parallel build, the other tests) takes seconds where a reaction takes
    // milliseconds.
    static constexpr std::chrono::milliseconds kReactionWait{5000};
    static constexpr std::chrono::milliseconds kProgramStartWait{20000};
    // Polls until done() holds; false after `limit`, with what state() said last added to the failure.
    [[nodiscard]] ::testing::AssertionResult waitUntil(const QString& what, const std::function<bool()>& done,
                                                       const std::function<QString()>& state,
                                                       std::chrono::milliseconds limit = kReactionWait);

    // --- before velmor starts ---
    void setSetting(const QString& key, const platform::Value& value);
    void addLauncherApp(const DockApp& app);
    // A launcher entry under ⌥ and `key` (shown as `display`) for the app at `path`: a desktop entry
    // or a file.
    void addOptionKeyApp(const QString& id, const QString& name, const QString& path, events::KeyCode key,
                         const QString& display);
    // Velmor starts at login already (its autostart entry), so no permission bar stands over the
    // main window's dock.
    void startAtLogin();
    // A desktop entry in the temporary XDG_DATA_HOME; its path.
    QString writeDesktopEntry(const QString& id, const QString& name, const QString& exec, const QString& wmClass);

    // --- the programs ---
    // An xterm titled `title`, filled with `background` ("#rrggbb"; empty: xterm's own black on
    // white), at x,y, `cells` columns and rows large (an ordinary 80 × 24 unless told otherwise),
    // running `command` (none: one that waits); its client window once the window manager shows it
    // (XCB_NONE, with the failure added, when it does not).
    xcb_window_t startXterm(const QString& title, const QString& background, int x, int y,
                            QSize cells = kOrdinaryXterm, const QStringList& command = {});
    // tools/x11/HostileClient.cpp in `mode` ("flood-pid", "flood-name", "idle") with one window
    // titled `title`; its client window once the window manager manages it.
    xcb_window_t startHostile(const QString& mode, const QString& title);
    // tools/x11/FixtureApp.cpp with `count` windows titled "`title` 1" …, `environment` added to
    // ours ("VELMOR_FIXTURE_ICON=ff8c00"); its client windows once the window manager manages all
    // (shown or not), in the order it opened them (none, with the failure added, when it does not).
    std::vector<xcb_window_t> startFixture(int count, const QString& title, const QStringList& environment = {});
    // velmor --desktop=x11, as a login item (no main window to take the focus) unless told
    // otherwise; returns once its log says the all-apps hot key was registered or refused (false,
    // with the failure, when not).
    bool startVelmor(bool asLoginItem = true);
    QString velmorLog() const;
    int64_t velmorPid() const;

    // --- the keyboard, as a user presses it ---
    void press(events::KeySymbol symbol);
    void release(events::KeySymbol symbol);
    void tap(events::KeySymbol symbol);
    // Text as a user types it: a lowercase letter, a digit or a space from its key; any other
    // character (a capital, é, 中) from a spare key the test gives that character until it ends, as
    // a user's keyboard layout or input method would produce it.
    void typeText(const QString& text);
    // The pointer, as a user's mouse moves it.
    void movePointer(int x, int y);
    // A mouse button (1 the left one; 4 and 5 the wheel's notch up and down, 6 and 7 sideways)
    // pressed and released where the pointer is; each waits until the server has it.
    void pressButton(uint8_t button);
    void releaseButton(uint8_t button);
    // A click of the left button there, as a user's mouse makes it.
    void click(int x, int y);
    // Whether a chord (core modifier bits) on the key of `symbol` can be grabbed from the test's
    // connection, for each of the lock variants; grabs that succeed are released at once.
    std::vector<bool> grabbable(events::KeySymbol symbol, uint16_t modifiers);
    const KeyboardMap& keyboard() const { return *keys; }

    // --- what the window manager and the screen say ---
    xcb_window_t activeWindow() const;
    std::vector<xcb_window_t> stackingFrontToBack() const;
    // The order of the all-apps panel's cards: the windows shown on the current desktop front to back,
    // then the others (minimized, or on another desktop) front to back.
    std::vector<xcb_window_t> cardOrder() const;
    uint32_t currentDesktop() const;
    std::optional<uint32_t> desktopOf(xcb_window_t client) const;
    bool minimized(xcb_window_t client) const;
    std::vector<xcb_window_t> clientsOfClass(const QString& wmClass) const;
    QString titleOf(xcb_window_t client) const;
    // Where a client window lies on the screen, without the window manager's frame.
    QRect clientArea(xcb_window_t client) const;
    // The window's frame on the screen: its client area grown by the frame the window manager drew
    // around it.
    QRect frameOf(xcb_window_t client) const;
    // Whether another client holds the keyboard now: a grab of ours is refused. One that succeeds is
    // given back at once.
    bool keyboardHeldElsewhere() const;
    // Velmor's largest mapped top-level window short of the whole screen (the switcher panel while a
    // session is open; its click-catching overlays cover the screen), and whether any other client's
    // window is stacked above it.
    struct Panel {
        xcb_window_t window = XCB_NONE;
        QRect frame;
        bool topmost = false;
        int depth = 0; // of its visual: 32 with alpha
    };
    std::optional<Panel> panel() const;
    // Velmor's mapped top-level windows that are children of the root (its unmanaged ones; its
    // managed ones lie in the window manager's frames), bottom to top, each topmost unless another
    // client's window lies above it.
    std::vector<Panel> velmorWindows() const;
    // The windows mapped on the root, bottom to top (window managers' frames, override-redirect
    // panels, menus and popovers), each with whether it is one of velmor's.
    struct RootWindow {
        xcb_window_t window = XCB_NONE;
        QRect frame;
        int depth = 0;
        bool velmors = false;
    };
    std::vector<RootWindow> mappedRootWindows() const;
    [[nodiscard]] ::testing::AssertionResult waitForPanel(Panel* found);
    [[nodiscard]] ::testing::AssertionResult waitForNoPanel();
    // The screen as the user sees it in `area` (the whole screen when empty): the desktop's
    // framebuffer where it keeps one, else serverPicture().
    QImage screenPicture(const QRect& area = {}) const;
    // The root window's pixels in `area` as the X server reads them: each 32-bit window painted in
    // without its alpha, so a clear one shows black there. Not what the screen shows, but it tells
    // what a window drew from what it left clear.
    QImage serverPicture(const QRect& area = {}) const;
    // The pixels of `picture` within a few levels of `colour` in every channel: how many, and the
    // mean of their x (-1 without any).
    struct ColourSpot {
        int pixels = 0;
        double meanX = -1;
    };
    static ColourSpot spotOf(const QImage& picture, QRgb colour);

    // --- the main window, which covers the screen ---
    // Where tile `index` of the dock (the apps, then the add and the settings tiles) of a launcher
    // with `apps` apps stands on a screen of `screen`'s size: the window's view stacks the dock in its
    // middle, right to left when `rightToLeft`.
    static QRect dockTileArea(QSize screen, size_t apps, size_t index, bool rightToLeft);
    // Whether most of the area is light: drawn by velmor, not the black desktop.
    static bool drawnIn(const QImage& picture, const QRect& area);
    // Clicks at the point until `done` holds of the screen, again while nothing shows after a click
    // but never while the main window covers itself: it does for a moment each time it is shown or
    // activated, and swallows clicks under the cover.
    [[nodiscard]] ::testing::AssertionResult clickUntil(QPoint at, const QString& what,
                                                        const std::function<bool(const QImage&)>& done);

    // --- what a user (or a pager) asks of the window manager ---
    void minimize(xcb_window_t client);
    void moveToDesktop(xcb_window_t client, uint32_t desktop);
    void switchToDesktop(uint32_t desktop);

    // The windows in the stacking order and the active one, for failure messages.
    QString describeDesktop() const;
    // A picture the test looked at, saved beside the screen's in <build>/x11-failures/ when it
    // fails (as <test>.<name>.png).
    void keepPicture(const QString& name, const QImage& picture) { kept.emplace_back(name, picture); }
    static QString hex(xcb_window_t window);
    static QString describe(const QRect& r);

    std::unique_ptr<Connection> user;
    std::unique_ptr<KeyboardMap> keys;
    test::VelmorChildHome home;
    std::unique_ptr<QProcess> velmor;
    std::vector<std::unique_ptr<QProcess>> apps;
    std::set<events::KeySymbol> down;
    // Spare keycodes typeText gave a character, emptied again at the end.
    std::vector<uint8_t> lent;

private:
    xcb_window_t clientTitled(const QString& title) const;
    std::vector<std::pair<QString, QImage>> kept;
    void key(events::KeySymbol symbol, bool pressed);
    void leaveArtefacts();
    void fakeButton(uint8_t button, bool pressed);
    void endStartedByVelmor();
};

} // namespace velmor::x11::endtoend
