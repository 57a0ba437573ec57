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
#include "platform/events/KeySymbols.h"
#include "platform/Value.h"
#include "platform/x11/Connection.h"
#include "platform/x11/KeyboardMap.h"
#include "support/VelmorChildHome.h"

#include <gtest/gtest.h>

#include <QImage>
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

// A test desktop of the test's own (tools/x11/test-desktop.sh start, with `environment` added to
// the script's, e.g. "VELMOR_X11_COMPOSITOR=1"): DISPLAY names it while this lives, and the shared
// one again after, once its processes are ended; VELMOR_X11_FRAMEBUFFER names its framebuffer
// meanwhile.
class PrivateTestDesktop {
public:
    explicit PrivateTestDesktop(const QStringList& environment = {});
    ~PrivateTestDesktop();
    PrivateTestDesktop(const PrivateTestDesktop&) = delete;
    PrivateTestDesktop& operator=(const PrivateTestDesktop&) = delete;

    bool started() const { return !display.isEmpty(); }
    // Why it did not start.
    const QString& error() const { return why; }

private:
    QString display;
    QStringList pids;
    QByteArray shared;
    // Its framebuffer's file, named while it lives; the shared desktop's name kept meanwhile.
    QString framebuffer;
    QByteArray sharedFramebuffer;
    QString why;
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
    // The pointer, as a user's mouse moves it.
    void movePointer(int x, int y);
    // A click of the left button there, as a user's mouse makes it.
    void click(int x, int y);
    // Whether a chord (core modifier bits) on the key of `symbol` can be grabbed from the test's
    // connection, for each of the lock variants; grabs that succeed are released at once.
    std::vector<bool> grabbable(events::KeySymbol symbol, uint16_t modifiers);
    const KeyboardMap& keyboard() const { return *keys; }

    // --- what the window manager and the screen say ---
    xcb_window_t activeWindow() const;
    std::vector<xcb_window_t> stackingFrontToBack() const;
    uint32_t currentDesktop() const;
    std::optional<uint32_t> desktopOf(xcb_window_t client) const;
    bool minimized(xcb_window_t client) const;
    std::vector<xcb_window_t> clientsOfClass(const QString& wmClass) const;
    QString titleOf(xcb_window_t client) const;
    // Where a client window lies on the screen, without the window manager's frame.
    QRect clientArea(xcb_window_t client) const;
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

    std::unique_ptr<Connection> user;
    std::unique_ptr<KeyboardMap> keys;
    test::VelmorChildHome home;
    std::unique_ptr<QProcess> velmor;
    std::vector<std::unique_ptr<QProcess>> apps;
    std::set<events::KeySymbol> down;

private:
    xcb_window_t clientTitled(const QString& title) const;
    std::vector<std::pair<QString, QImage>> kept;
    void key(events::KeySymbol symbol, bool pressed);
    void leaveArtefacts();
    void endStartedByVelmor();
};

} // namespace velmor::x11::endtoend
