/*
 * Drives a live X11 desktop for the end-to-end tests: it launches xterms and velmor as child
 * processes, injects keys and pointer motion through XTEST, and reads back what the window manager
 * and the server report. One X connection, opened in SetUp, carries the input, the property reads
 * and the requests to the window manager. Their effects arrive later, so tests pair an action with
 * waitUntil, which polls a condition and quotes the last state seen on a timeout.
 * PrivateTestDesktop redirects DISPLAY and the framebuffer variable, so it must be built before
 * SetUp connects and destroyed after TearDown.
 */
#include "VelmorOnX11.h"

#include "platform/x11/ServerImage.h"
#include "services/StoredRecordList.h"
#include "support/ScreenFramebuffer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <xcb/xtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

namespace velmor::x11::endtoend {

namespace {

// Bounds each wait for a child to exit in TearDown. Velmor can take it twice, once after the
// polite terminate and once after the kill.
constexpr int kWaitMs = 5000;
constexpr auto kPollInterval = std::chrono::milliseconds(10);
// Turns a skipped test into a failure where a desktop must be present. Only the exact value "1"
// counts.
bool x11Required() { return qEnvironmentVariable("VELMOR_REQUIRE_X11") == QStringLiteral("1"); }

// XCB replies are allocated with malloc, so free must release them, not delete. The deleter is a
// function pointer and has to be handed over at construction, which own() does.
template <class Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

// A null reply, as from a failed request, gives an empty pointer for which free is not called, so
// callers test the result before reading it.
template <class Reply>
Owned<Reply> own(Reply* reply)
{
    return Owned<Reply>(reply, &std::free);
}

} // namespace

// Runs the script's start command to its end, reads the assignments it prints, and only then
// changes this process's environment. On failure it sets why and leaves display empty, which tells
// the destructor that there is nothing to undo.
PrivateTestDesktop::PrivateTestDesktop(const QStringList& environment)
{
    QProcess start;
    QProcessEnvironment scriptEnvironment = QProcessEnvironment::systemEnvironment();
    for (const QString& assignment : environment) {
        const qsizetype eq = assignment.indexOf(u'=');
        // Splits at the first '=', so a value may hold more of them:
        // "VELMOR_X11_SCREEN=3840x1080x24" splits at index 17. Entries with no '=' or no name are
        // dropped.
        if (eq > 0) scriptEnvironment.insert(assignment.left(eq), assignment.mid(eq + 1));
    }
    start.setProcessEnvironment(scriptEnvironment);
    start.start(QStringLiteral(VELMOR_TEST_DESKTOP), {QStringLiteral("start")});
    if (!start.waitForFinished(60000) || start.exitCode() != 0) {
        why = QStringLiteral("no private test desktop: %1 %2")
                  .arg(start.errorString(), QString::fromUtf8(start.readAllStandardError()));
        return;
    }
    // "export DISPLAY=:n VELMOR_XVFB_PID=p VELMOR_WM_PID=q …"
    QString named;
    // simplified() folds line breaks into single spaces, so the assignments may stand on one line
    // or several. The word "export" holds no '=' and is passed over; "DISPLAY=:5" yields the name
    // DISPLAY and the value ":5".
    for (const QString& word : QString::fromUtf8(start.readAllStandardOutput()).simplified().split(u' ')) {
        const qsizetype eq = word.indexOf(u'=');
        if (eq < 0) continue;
        const QString name = word.left(eq), value = word.mid(eq + 1);
        if (name == QLatin1String("DISPLAY")) named = value;
        else if (name == QLatin1String("VELMOR_X11_FRAMEBUFFER")) framebuffer = value;
        else if (name.endsWith(QLatin1String("_PID")) && !value.isEmpty()) pids << value;
    }
    // The script may have started processes without naming a display. They are ended here because
    // the destructor returns early while display is empty.
    if (named.isEmpty()) {
        why = QStringLiteral("the private test desktop named no display");
        for (const QString& pid : pids) QProcess::execute(QStringLiteral("kill"), {pid});
        return;
    }
    display = named;
    // The old values must be read before the two qputenv calls overwrite them; the destructor puts
    // them back.
    shared = qgetenv("DISPLAY");
    sharedFramebuffer = qgetenv("VELMOR_X11_FRAMEBUFFER");
    // Programs started from here on inherit these values, so the xterms open on the private
    // display too.
    qputenv("DISPLAY", display.toUtf8());
    qputenv("VELMOR_X11_FRAMEBUFFER", framebuffer.toLocal8Bit());
}

PrivateTestDesktop::~PrivateTestDesktop()
{
    if (display.isEmpty()) return;
    for (const QString& pid : pids) QProcess::execute(QStringLiteral("kill"), {pid});
    // A variable that was unset before comes back empty rather than unset; SetUp's check on
    // DISPLAY treats both alike.
    qputenv("DISPLAY", shared);
    qputenv("VELMOR_X11_FRAMEBUFFER", sharedFramebuffer);
    // The script's stop would remove the folder it made for the framebuffer; the processes were
    // ended here instead.
    const QFileInfo file(framebuffer);
    // The removal takes the whole folder, so it is limited to a folder with the script's own
    // prefix. A framebuffer file kept anywhere else stays, along with its folder.
    if (file.dir().dirName().startsWith(QLatin1String("velmor-screen."))) file.dir().removeRecursively();
}

// Without a reachable display the test is skipped, or fails when X11 is required. GoogleTest still
// calls TearDown after either, so user must stay null until a connection has opened.
void VelmorOnX11::SetUp()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        if (x11Required()) FAIL() << "VELMOR_REQUIRE_X11=1 but DISPLAY is not set";
        GTEST_SKIP() << "no X11 test desktop (DISPLAY is not set); tools/x11/test-desktop.sh starts one";
    }
    auto opened = Connection::open();
    if (!opened.connection) {
        if (x11Required()) FAIL() << "VELMOR_REQUIRE_X11=1 but " << opened.error.toStdString();
        GTEST_SKIP() << "no X11 test desktop (" << opened.error.toStdString() << "); tools/x11/test-desktop.sh starts one";
    }
    user = std::move(opened.connection);
    keys = std::make_unique<KeyboardMap>(user->raw());
    ASSERT_TRUE(keys->loaded()) << "the display has no XKB keyboard";
    ASSERT_TRUE(home.valid());
    // An earlier test may have left another desktop showing. The request only asks the window
    // manager, so the wait below confirms the switch before a test opens windows.
    switchToDesktop(0);
    ASSERT_TRUE(waitUntil(QStringLiteral("desktop 1 shows"), [this] { return currentDesktop() == 0; },
                          [this] { return QStringLiteral("current desktop %1").arg(currentDesktop()); }));
}

void VelmorOnX11::TearDown()
{
    // A null user means that SetUp stopped before connecting, so no keys are down and no windows
    // can be listed.
    if (!user) return;
    // The picture first, while the keys still hold what the test saw.
    if (HasFailure()) leaveArtefacts();
    // Walks a copy of the set because release() erases from down through key(), which would
    // invalidate the iterator. An injected press stays in force on the server until its release,
    // so a key left down would reach the next test.
    for (events::KeySymbol s : std::set<events::KeySymbol>(down)) release(s);
    if (velmor) {
        velmor->terminate();
        if (!velmor->waitForFinished(kWaitMs)) {
            velmor->kill();
            velmor->waitForFinished(kWaitMs);
        }
    }
    // Comes after velmor has ended, so it can launch nothing more, and while the connection can
    // still list the windows of the apps it launched.
    endStartedByVelmor();
    for (auto& app : apps) {
        app->kill();
        app->waitForFinished(kWaitMs);
    }
    // The next test starts on an empty desktop 1.
    (void)waitUntil(QStringLiteral("our windows are gone"), [this] { return stackingFrontToBack().empty(); },
                    [this] { return describeDesktop(); });
    switchToDesktop(0);
    user->flush();
}

::testing::AssertionResult VelmorOnX11::waitUntil(const QString& what, const std::function<bool()>& done,
                                                  const std::function<QString()>& state, std::chrono::milliseconds limit)
{
    // The condition is checked before the clock, so one that already holds succeeds without a
    // sleep, and even a zero limit gets one check. state() is called only on a timeout, so it may
    // be costly.
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > limit.count())
            return ::testing::AssertionFailure() << "after " << limit.count() << " ms, still not: " << what.toStdString()
                                                 << "; last seen: " << state().toStdString();
        std::this_thread::sleep_for(kPollInterval);
    }
    return ::testing::AssertionSuccess();
}

// --- Before velmor starts ---

void VelmorOnX11::setSetting(const QString& key, const platform::Value& value) { home.set(key, value); }

// Appends to the stored list and writes it back whole, so repeated calls add up. If the stored
// value is missing or cannot be decoded, the list starts again with just this app.
void VelmorOnX11::addLauncherApp(const DockApp& app)
{
    const QString key = QStringLiteral("velmor.addedApps");
    std::vector<DockApp> list;
    if (auto stored = home.setting(key); stored && stored->asData())
        list = StoredRecordList::decode<DockApp>(*stored->asData()).value_or(std::vector<DockApp>{});
    list.push_back(app);
    home.set(key, platform::Value(StoredRecordList::encode(list)));
}

QString VelmorOnX11::writeDesktopEntry(const QString& id, const QString& name, const QString& exec, const QString& wmClass)
{
    const QString path = home.folder(QStringLiteral("data/applications/%1.desktop").arg(id));
    QFile entry(path);
    EXPECT_TRUE(entry.open(QIODevice::WriteOnly)) << path.toStdString();
    // The three-argument form of arg fills the places in one pass, so a '%1' inside a name or
    // command is not expanded again. The file closes when entry goes out of scope, so its content
    // is written out by the time the caller has the path.
    entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nStartupWMClass=%3\n")
                    .arg(name, exec, wmClass)
                    .toUtf8());
    return path;
}

// --- The programs ---

xcb_window_t VelmorOnX11::startXterm(const QString& title, const QString& background, int x, int y, QSize cells,
                                     const QStringList& command)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(QStringLiteral("xterm"));
    // The size is in character cells but the position in pixels: 80 by 24 cells at 100,100 gives
    // "80x24+100+100".
    QStringList arguments = {QStringLiteral("-T"), title, QStringLiteral("-geometry"),
                             QStringLiteral("%1x%2+%3+%4").arg(cells.width()).arg(cells.height()).arg(x).arg(y)};
    if (!background.isEmpty()) arguments << QStringLiteral("-bg") << background << QStringLiteral("-fg") << QStringLiteral("white");
    // xterm takes everything after -e as the command to run, so this option has to come last.
    arguments << QStringLiteral("-e");
    // The default command only keeps the window open, for ten minutes at the longest; TearDown
    // normally kills it sooner.
    arguments += command.isEmpty() ? QStringList{QStringLiteral("sleep"), QStringLiteral("600")} : command;
    process->setArguments(arguments);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start();
    EXPECT_TRUE(process->waitForStarted(int(kProgramStartWait.count()))) << "xterm did not start";
    // Handed to apps before the window is awaited, so TearDown ends the process even if no window
    // ever shows.
    apps.push_back(std::move(process));
    xcb_window_t client = XCB_NONE;
    const bool shown = waitUntil(QStringLiteral("xterm \"%1\" is managed and shown").arg(title),
                                 [&] {
                                     // The title is the only link from process to window, and the
                                     // frontmost match wins. Give each xterm its own title, or an
                                     // older window may be returned.
                                     client = clientTitled(title);
                                     if (client == XCB_NONE) return false;
                                     // Being in the window manager's list is not enough: viewable
                                     // means that the window and its ancestors are mapped. A
                                     // window that vanishes between the two calls gives no reply,
                                     // and the polling goes on.
                                     auto attributes = own(xcb_get_window_attributes_reply(
                                         user->raw(), xcb_get_window_attributes(user->raw(), client), nullptr));
                                     return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
                                 },
                                 [&] { return describeDesktop(); }, kProgramStartWait);
    EXPECT_TRUE(shown);
    return shown ? client : XCB_NONE;
}

xcb_window_t VelmorOnX11::startHostile(const QString& mode, const QString& title)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(QStringLiteral(VELMOR_X11_HOSTILE));
    process->setArguments({mode, title});
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start();
    EXPECT_TRUE(process->waitForStarted(int(kProgramStartWait.count()))) << "the hostile client did not start";
    apps.push_back(std::move(process));
    xcb_window_t client = XCB_NONE;
    const bool shown = waitUntil(QStringLiteral("the hostile client's window is managed"),
                                 [&] {
                                     // Found by class, not by title, and the frontmost one is
                                     // taken. Unlike startXterm, this wait asks only that the
                                     // window is managed, not that it is viewable.
                                     const std::vector<xcb_window_t> found = clientsOfClass(QStringLiteral("VelmorHostile"));
                                     client = found.empty() ? xcb_window_t(XCB_NONE) : found.front();
                                     return client != XCB_NONE;
                                 },
                                 [&] { return describeDesktop(); }, kProgramStartWait);
    EXPECT_TRUE(shown);
    return shown ? client : XCB_NONE;
}

// Returns once the log holds the line that says the hot keys are registered; keys sent earlier
// could go to another window. Settings and launcher apps must be stored before this call.
bool VelmorOnX11::startVelmor(bool asLoginItem)
{
    velmor = std::make_unique<QProcess>();
    home.start(*velmor, QStringLiteral(VELMOR_PROGRAM), asLoginItem);
    if (!velmor->waitForStarted(int(kProgramStartWait.count()))) {
        ADD_FAILURE() << "velmor did not start: " << velmor->errorString().toStdString();
        return false;
    }
    // The wait also ends when the process exits, so a crash at startup does not use up the whole
    // limit. That is why ready alone proves nothing and the state is checked again below.
    const bool ready = waitUntil(QStringLiteral("velmor has registered its hot keys"),
                                 [this] { return velmorLog().contains(test::VelmorChildHome::kHotKeysDoneLine) || velmor->state() != QProcess::Running; },
                                 [this] { return QStringLiteral("log: ") + velmorLog().right(600); }, kProgramStartWait);
    EXPECT_TRUE(ready);
    EXPECT_EQ(velmor->state(), QProcess::Running) << "velmor ended: " << velmorLog().toStdString();
    return ready && velmor->state() == QProcess::Running;
}

QString VelmorOnX11::velmorLog() const { return home.log(); }

// QProcess reports 0 once the program has ended, the same value as before it was started.
int64_t VelmorOnX11::velmorPid() const { return velmor ? velmor->processId() : 0; }

void VelmorOnX11::endStartedByVelmor()
{
    // The apps velmor launched run detached from it: their windows name their pids.
    if (!velmor) return;
    // A set, because one app may show several windows with the same pid. Only windows whose title
    // starts with "Launched " count, which leaves the test's own xterms to TearDown's loop over
    // apps.
    std::set<uint32_t> pids;
    for (xcb_window_t w : stackingFrontToBack()) {
        if (titleOf(w).startsWith(QStringLiteral("Launched "))) {
            if (auto pid = user->property(user->requestProperty(w, Atom::netWmPid, XCB_ATOM_CARDINAL)).cardinal())
                pids.insert(*pid);
        }
    }
    for (uint32_t pid : pids) ::kill(pid_t(pid), SIGKILL);
}

// --- The keyboard ---

void VelmorOnX11::key(events::KeySymbol symbol, bool pressed)
{
    // The first keycode that makes the symbol is used for both press and release. No modifier is
    // added for symbols that need one; the test must hold it down itself.
    const auto codes = keys->keycodesFor(symbol);
    ASSERT_FALSE(codes.empty()) << "no key makes symbol " << symbol;
    xcb_test_fake_input(user->raw(), pressed ? XCB_KEY_PRESS : XCB_KEY_RELEASE, codes.front(), XCB_CURRENT_TIME, XCB_NONE,
                        0, 0, 0);
    // Keeps down equal to what the test holds, which TearDown relies on. A symbol without a key
    // has already returned at the assertion and is not recorded.
    if (pressed) down.insert(symbol);
    else down.erase(symbol);
    // Through the server before the test reads anything back.
    std::free(xcb_get_input_focus_reply(user->raw(), xcb_get_input_focus(user->raw()), nullptr));
}

void VelmorOnX11::press(events::KeySymbol symbol) { key(symbol, true); }

void VelmorOnX11::release(events::KeySymbol symbol) { key(symbol, false); }

void VelmorOnX11::tap(events::KeySymbol symbol)
{
    press(symbol);
    release(symbol);
}

void VelmorOnX11::movePointer(int x, int y)
{
    // The zero detail makes the motion absolute, in root coordinates, so a point on a right-hand
    // monitor includes the width of the left one.
    xcb_test_fake_input(user->raw(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, user->root(), int16_t(x), int16_t(y), 0);
    user->flush();
}

void VelmorOnX11::click(int x, int y)
{
    movePointer(x, y);
    for (const uint8_t type : {uint8_t(XCB_BUTTON_PRESS), uint8_t(XCB_BUTTON_RELEASE)})
        xcb_test_fake_input(user->raw(), type, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // Through the server before the test reads anything back.
    std::free(xcb_get_input_focus_reply(user->raw(), xcb_get_input_focus(user->raw()), nullptr));
}

// Tries the chord plain, with Caps Lock, with Num Lock and with both, in that order, and reports
// true where the grab succeeded. A key grab matches the exact modifier state, so a program must
// hold all four for its hot key to work under any lock. With Super as 0x40 and Num Lock as 0x10,
// the masks tried are 0x40, 0x42, 0x50 and 0x52. A symbol that no key makes throws from at(0).
std::vector<bool> VelmorOnX11::grabbable(events::KeySymbol symbol, uint16_t modifiers)
{
    const xcb_keycode_t code = keys->keycodesFor(symbol).at(0);
    std::vector<bool> out;
    for (uint16_t locks : {uint16_t(0), uint16_t(XCB_MOD_MASK_LOCK), keys->numLockMask(),
                           uint16_t(XCB_MOD_MASK_LOCK | keys->numLockMask())}) {
        const uint16_t chord = uint16_t(modifiers | locks);
        xcb_generic_error_t* error = xcb_request_check(
            user->raw(), xcb_grab_key_checked(user->raw(), 1, user->root(), chord, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        // A chord that another client has grabbed comes back as an error. A successful grab is
        // released at once, or the probe itself would take the key away from the other programs.
        out.push_back(error == nullptr);
        if (error) std::free(error);
        else xcb_ungrab_key(user->raw(), code, user->root(), chord);
    }
    user->flush();
    return out;
}

// --- What the window manager and the screen say ---

xcb_window_t VelmorOnX11::activeWindow() const
{
    // 0 equals XCB_NONE, so a missing property reads as no active window.
    return user->property(user->requestProperty(user->root(), Atom::netActiveWindow, XCB_ATOM_WINDOW)).cardinal().value_or(0);
}

// The property lists clients from bottom to top, hence the reversal. It covers the managed windows
// of every desktop, minimized ones included, not just what can be seen.
std::vector<xcb_window_t> VelmorOnX11::stackingFrontToBack() const
{
    auto list = user->property(user->requestProperty(user->root(), Atom::netClientListStacking, XCB_ATOM_WINDOW)).cardinals();
    return std::vector<xcb_window_t>(list.rbegin(), list.rend());
}

uint32_t VelmorOnX11::currentDesktop() const
{
    // A missing property reads as 0, which is also the index of the first desktop.
    return user->property(user->requestProperty(user->root(), Atom::netCurrentDesktop, XCB_ATOM_CARDINAL)).cardinal().value_or(0);
}

// Empty when the window has no such property. A window shown on all desktops carries 0xFFFFFFFF,
// which describeDesktop prints as 4294967295.
std::optional<uint32_t> VelmorOnX11::desktopOf(xcb_window_t client) const
{
    return user->property(user->requestProperty(client, Atom::netWmDesktop, XCB_ATOM_CARDINAL)).cardinal();
}

bool VelmorOnX11::minimized(xcb_window_t client) const
{
    // Atoms are 32-bit values like cardinals, so the same reader serves for the list of states.
    const auto states = user->property(user->requestProperty(client, Atom::netWmState, XCB_ATOM_ATOM)).cardinals();
    return std::find(states.begin(), states.end(), user->atom(Atom::netWmStateHidden)) != states.end();
}

std::vector<xcb_window_t> VelmorOnX11::clientsOfClass(const QString& wmClass) const
{
    std::vector<xcb_window_t> out;
    for (xcb_window_t w : stackingFrontToBack()) {
        const auto names = user->property(user->requestProperty(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING)).texts();
        // WM_CLASS holds two strings, the instance name and then the class; only the second is
        // compared.
        if (names.size() > 1 && names[1] == wmClass) out.push_back(w);
    }
    return out;
}

QString VelmorOnX11::titleOf(xcb_window_t client) const
{
    const QString name = user->property(user->requestProperty(client, Atom::netWmName)).text();
    // Older clients set only WM_NAME, so it is the fallback when the UTF-8 name is empty.
    return name.isEmpty() ? user->property(user->requestProperty(client, XCB_ATOM_WM_NAME)).text() : name;
}

// The window's own geometry is relative to its parent, which is usually the window manager's
// frame, so the position comes from translating the client's corner to the root. A client at 4,24
// inside a frame at 100,100 gives 104,124. The result is a null rectangle if the window has gone.
QRect VelmorOnX11::clientArea(xcb_window_t client) const
{
    xcb_connection_t* c = user->raw();
    auto geometry = own(xcb_get_geometry_reply(c, xcb_get_geometry(c, client), nullptr));
    auto place = own(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, client, user->root(), 0, 0), nullptr));
    if (!geometry || !place) return {};
    return QRect(place->dst_x, place->dst_y, geometry->width, geometry->height);
}

// Asks by trying to take the keyboard. Success means that nobody else held it, and the grab is
// undone at once so that injected keys reach their real target. No reply, or a status other than
// already grabbed, also counts as not held.
bool VelmorOnX11::keyboardHeldElsewhere() const
{
    auto grab = own(xcb_grab_keyboard_reply(
        user->raw(), xcb_grab_keyboard(user->raw(), 0, user->root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    if (grab && grab->status == XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_keyboard(user->raw(), XCB_CURRENT_TIME);
        user->flush();
        return false;
    }
    return grab && grab->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
}

xcb_window_t VelmorOnX11::clientTitled(const QString& title) const
{
    for (xcb_window_t w : stackingFrontToBack())
        if (titleOf(w) == title) return w;
    return XCB_NONE;
}

// Picks the largest viewable velmor window that does not cover the whole screen: 1200x400 (480000
// pixels) wins over 300x200 (60000). Of two equal areas the lower in the stack stays. The products
// are 64-bit so that large sizes cannot overflow.
std::optional<VelmorOnX11::Panel> VelmorOnX11::panel() const
{
    xcb_connection_t* c = user->raw();
    auto rootGeometry = own(xcb_get_geometry_reply(c, xcb_get_geometry(c, user->root()), nullptr));
    const QSize screen = rootGeometry ? QSize(rootGeometry->width, rootGeometry->height) : QSize();
    std::optional<Panel> best;
    for (const Panel& w : velmorWindows()) {
        // The session's click-catching overlays cover the whole screen around the panel.
        if (w.frame.size() == screen) continue;
        if (!best || int64_t(w.frame.width()) * w.frame.height() > int64_t(best->frame.width()) * best->frame.height()) best = w;
    }
    return best;
}

// Lists velmor's viewable windows from bottom to top, looking only at direct children of the root
// and recognising them by their pid property.
std::vector<VelmorOnX11::Panel> VelmorOnX11::velmorWindows() const
{
    xcb_connection_t* c = user->raw();
    auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, user->root()), nullptr));
    if (!tree) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // All requests go out before the first reply is read, so the replies travel together instead
    // of costing a round trip for every window.
    std::vector<xcb_get_window_attributes_cookie_t> attributeCookies;
    std::vector<xcb_get_property_cookie_t> pidCookies;
    for (int i = 0; i < count; ++i) {
        attributeCookies.push_back(xcb_get_window_attributes(c, children[i]));
        pidCookies.push_back(user->requestProperty(children[i], Atom::netWmPid, XCB_ATOM_CARDINAL));
    }
    std::vector<Panel> ours;
    for (int i = 0; i < count; ++i) { // bottom to top
        // Both replies are fetched before any continue, so none stays uncollected in the
        // connection.
        auto attributes = own(xcb_get_window_attributes_reply(c, attributeCookies[size_t(i)], nullptr));
        const auto pid = user->property(pidCookies[size_t(i)]).cardinal();
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        // A window without a pid counts as another client's. Any such viewable window clears
        // topmost on all of velmor's windows below it, whether or not they overlap.
        if (!pid || int64_t(*pid) != velmorPid()) {
            // Another client's window above ours.
            for (Panel& w : ours) w.topmost = false;
            continue;
        }
        auto geometry = own(xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr));
        if (!geometry) continue;
        // Children of the root have root coordinates already, so no translation is needed here,
        // unlike in clientArea.
        ours.push_back(Panel{children[i], QRect(geometry->x, geometry->y, geometry->width, geometry->height), true, geometry->depth});
    }
    return ours;
}

::testing::AssertionResult VelmorOnX11::waitForPanel(Panel* found)
{
    // found may be null when only the appearance matters. It is written only once a panel exists,
    // so it keeps its old value on a timeout.
    return waitUntil(QStringLiteral("velmor's panel is shown"),
                     [&] {
                         auto p = panel();
                         if (p && found) *found = *p;
                         return p.has_value();
                     },
                     [&] { return describeDesktop(); });
}

::testing::AssertionResult VelmorOnX11::waitForNoPanel()
{
    return waitUntil(QStringLiteral("velmor's panel is gone"), [&] { return !panel().has_value(); },
                     [&] { return describeDesktop(); });
}

QImage VelmorOnX11::screenPicture(const QRect& area) const
{
    const auto framebuffer = test::ScreenFramebuffer::fromEnvironment();
    // The framebuffer is preferred when the environment names a usable one; otherwise the picture
    // is requested from the server.
    if (framebuffer.isValid()) return framebuffer.picture(area);
    return serverPicture(area);
}

QImage VelmorOnX11::serverPicture(const QRect& area) const
{
    xcb_connection_t* c = user->raw();
    QRect rect = area;
    // An empty area stands for the whole root window.
    if (rect.isEmpty()) {
        auto geometry = own(xcb_get_geometry_reply(c, xcb_get_geometry(c, user->root()), nullptr));
        if (!geometry) return {};
        rect = QRect(0, 0, geometry->width, geometry->height);
    }
    auto image = own(xcb_get_image_reply(c,
                                         xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, user->root(), int16_t(rect.x()),
                                                       int16_t(rect.y()), uint16_t(rect.width()), uint16_t(rect.height()),
                                                       ~0u),
                                         nullptr));
    // The test desktop is 24 bits deep, 32 bits a pixel: rows of 0xXXRRGGBB, the XX undefined.
    const int bytes = image ? xcb_get_image_data_length(image.get()) : 0;
    // The length check keeps the conversion from reading past the reply: 100 by 50 pixels must
    // bring exactly 20000 bytes. Any other depth or row layout gives a null image, as does a
    // rectangle outside the screen, which the server refuses.
    if (!image || image->depth != 24 || bytes != rect.width() * rect.height() * 4) return {};
    return serverImage(xcb_get_image_data(image.get()), size_t(bytes), rect.width(), rect.height(), image->depth);
}

// Counts the pixels close to a colour and averages their x. Each channel may differ by 6, so red
// 0x20 (32) matches 26 to 38. Matches at x 10, 11 and 15 give a mean of 12; with no match meanX
// keeps its initial value. Rows are read as QRgb, so the picture must have 32 bits a pixel.
VelmorOnX11::ColourSpot VelmorOnX11::spotOf(const QImage& picture, QRgb colour)
{
    constexpr int kTolerance = 6;
    ColourSpot spot;
    double sumX = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            if (std::abs(qRed(row[x]) - qRed(colour)) <= kTolerance && std::abs(qGreen(row[x]) - qGreen(colour)) <= kTolerance &&
                std::abs(qBlue(row[x]) - qBlue(colour)) <= kTolerance) {
                ++spot.pixels;
                sumX += x;
            }
    }
    if (spot.pixels > 0) spot.meanX = sumX / spot.pixels;
    return spot;
}

// --- Requests to the window manager ---

void VelmorOnX11::minimize(xcb_window_t client)
{
    // The value of IconicState in the ICCCM, the one state that a WM_CHANGE_STATE message asks
    // for.
    constexpr uint32_t kIconic = 3;
    user->sendToWindowManager(client, Atom::wmChangeState, {kIconic, 0, 0, 0, 0});
    user->flush();
}

void VelmorOnX11::moveToDesktop(xcb_window_t client, uint32_t desktopIndex)
{
    // The second field is the source of the request in the EWMH message; 2 marks one made on the
    // user's direct behalf, as by a pager.
    user->sendToWindowManager(client, Atom::netWmDesktop, {desktopIndex, 2, 0, 0, 0});
    user->flush();
}

// Only sends the request and returns; poll currentDesktop() before relying on the new desktop.
void VelmorOnX11::switchToDesktop(uint32_t desktopIndex)
{
    user->sendToWindowManager(user->root(), Atom::netCurrentDesktop, {desktopIndex, XCB_CURRENT_TIME, 0, 0, 0});
    user->flush();
}

// --- Failures ---

QString VelmorOnX11::hex(xcb_window_t window) { return QStringLiteral("0x%1").arg(window, 0, 16); }

// The state text for most waits here, so it has to work at any moment: a window without a desktop
// shows "?", and a missing panel "none".
QString VelmorOnX11::describeDesktop() const
{
    QStringList rows;
    for (xcb_window_t w : stackingFrontToBack()) {
        const auto d = desktopOf(w);
        rows << QStringLiteral("%1 \"%2\" desktop=%3%4")
                    .arg(hex(w), titleOf(w), d ? QString::number(int64_t(*d)) : QStringLiteral("?"),
                         minimized(w) ? QStringLiteral(" minimized") : QString());
    }
    const auto p = panel();
    return QStringLiteral("front to back: [%1]; active %2; current desktop %3; panel %4")
        .arg(rows.join(QStringLiteral(", ")), hex(activeWindow()))
        .arg(currentDesktop())
        .arg(p ? QStringLiteral("%1 at %2,%3 %4x%5%6")
                     .arg(hex(p->window))
                     .arg(p->frame.x())
                     .arg(p->frame.y())
                     .arg(p->frame.width())
                     .arg(p->frame.height())
                     .arg(p->topmost ? QString() : QStringLiteral(" (covered)"))
               : QStringLiteral("none"));
}

// Must run before TearDown closes anything, since it captures the live screen, window list and
// log. Files go to the folder named by VELMOR_X11_FAILURES, or to x11-failures in the current
// directory.
void VelmorOnX11::leaveArtefacts()
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString where = qEnvironmentVariable("VELMOR_X11_FAILURES", QDir::current().filePath(QStringLiteral("x11-failures")));
    QDir().mkpath(where);
    // A parameterized test's names hold slashes.
    const QString name = QStringLiteral("%1.%2").arg(QString::fromLatin1(test->test_suite_name()), QString::fromLatin1(test->name()))
                             .replace(u'/', u'_');
    const QString picture = QDir(where).filePath(name + QStringLiteral(".png"));
    const QImage screen = screenPicture();
    // Pictures the test kept are saved beside the screen's: "Suite.Test.what.png" next to
    // "Suite.Test.png". A failed save is only reported, so the log is still printed.
    for (const auto& [what, image] : kept) {
        const QString path = QDir(where).filePath(QStringLiteral("%1.%2.png").arg(name, what));
        std::cout << "--- " << what.toStdString() << ": " << (image.save(path) ? path.toStdString() : std::string("(not saved)")) << "\n";
    }
    std::cout << "--- the screen when it failed: "
              << (!screen.isNull() && screen.save(picture) ? picture.toStdString() : std::string("(no picture)")) << "\n"
              << "--- the desktop: " << describeDesktop().toStdString() << "\n"
              << "--- velmor's log:\n"
              << velmorLog().toStdString() << "--- end of velmor's log" << std::endl;
}

} // namespace velmor::x11::endtoend
