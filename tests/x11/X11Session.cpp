/*
 * Drives a live X11 desktop for the tests: it launches client programs, sends window manager
 * requests over the separate connection in user, and waits for their effects. Most results are
 * read back from the table in desktop, while the stacking and reported readers query window
 * properties through user, so the two views can be compared. A request returns before the window
 * manager has acted on it, so it is followed by a waitUntil, whose event loop lets the table catch
 * up. SetUp has to succeed before the helpers that dereference user or desktop are called.
 */
#include "X11Session.h"

#include "platform/x11/WindowTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace velmor::x11::testing {

namespace {

// Bounds process starts, process exits and waitUntil alike. The failure text in waitUntil spells
// it out as 5 s, so change both together.
constexpr int kWaitMs = 5000;

// Only the exact value 1 counts; unset or any other text leaves the tests skipping when there is
// no display.
bool x11Required() { return qEnvironmentVariable("VELMOR_REQUIRE_X11") == QStringLiteral("1"); }

// One application object for the whole run: the backend's socket notifier and its drain before
// the loop blocks need Qt's event dispatcher.
void ensureApplication()
{
    // QCoreApplication keeps referring to argc and argv for its whole life, so these have to
    // outlive this call.
    static int argc = 1;
    static char name[] = "tests_x11";
    static char* argv[] = {name, nullptr};
    // Never deleted, so SetUp of each later test finds it through instance() and creates no second
    // one.
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

} // namespace

// The desktop is opened first because its failure decides between failing and skipping. Both
// macros return from here, but GoogleTest still runs TearDown, which therefore has to cope with
// members that were never filled.
void X11Session::SetUp()
{
    auto opened = Desktop::open();
    if (!opened.desktop) {
        if (x11Required()) FAIL() << "VELMOR_REQUIRE_X11=1 but " << opened.error.toStdString();
        GTEST_SKIP() << "no X11 test desktop (" << opened.error.toStdString() << "); tools/x11/test-desktop.sh starts one";
    }
    ensureApplication();
    auto userConnection = Connection::open();
    ASSERT_TRUE(userConnection.connection) << userConnection.error.toStdString();
    user = std::move(userConnection.connection);
    centres = std::make_unique<notifications::InstalledCenters>();
    // Stored only once user exists, so a TearDown that finds desktop set can also send through
    // user.
    desktop = std::move(opened.desktop);
    // Has to run before desktop->install(), which goes on top of whatever this puts in place.
    installUnderneath();
    desktop->install();
    // Desktop indexes count from 0, while the messages count from 1: index 0 is "desktop 1". Each
    // test starts there whatever was showing before.
    switchToDesktop(0);
    ASSERT_TRUE(waitUntil(QStringLiteral("desktop 1 shows"), [this] { return desktop->windows().currentDesktop() == 0; },
                          [this] { return QStringLiteral("current desktop %1").arg(desktop->windows().currentDesktop()); }));
}

void X11Session::TearDown()
{
    // Pids are collected before the kill because QProcess reports 0 once its process has ended,
    // and the wait below still needs them to find leftover windows.
    std::vector<int64_t> pids;
    for (auto& p : processes) {
        pids.push_back(p->processId());
        p->kill();
        p->waitForFinished(kWaitMs);
    }
    processes.clear();
    if (desktop) {
        // Leave the desktop as we found it for the next test.
        (void)waitUntil(QStringLiteral("our windows are gone"),
                        [&] {
                            for (int64_t pid : pids)
                                if (!currentWindowsOf(pid).empty()) return false;
                            return true;
                        },
                        [] { return QString(); });
        switchToDesktop(0);
    }
    // The desktop is released before the centres, which were created ahead of its install.
    desktop.reset();
    user.reset();
    centres.reset();
}

::testing::AssertionResult X11Session::waitUntil(const QString& what, const std::function<bool()>& done,
                                                 const std::function<QString()>& state)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer tick; // wakes the loop to look again when nothing else does
    tick.start(10);
    // The condition is tested before the deadline, so one that already holds succeeds without
    // processing events, and one met during the last pass still counts.
    while (!done()) {
        if (elapsed.elapsed() > kWaitMs)
            return ::testing::AssertionFailure() << "after 5 s, still not: " << what.toStdString()
                                                 << "; last seen: " << state().toStdString();
        // Blocks until some event arrives. The 10 ms tick bounds that, so the deadline is checked
        // even when X sends nothing.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return ::testing::AssertionSuccess();
}

int64_t X11Session::start(const QString& program, const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start();
    // A failed start is recorded but does not return: the process is still kept and the pid handed
    // back is 0.
    EXPECT_TRUE(process->waitForStarted(kWaitMs)) << program.toStdString() << " did not start";
    const int64_t pid = process->processId();
    processes.push_back(std::move(process));
    return pid;
}

// The terminal lasts as long as its command, so sleep 600 gives a window that stays for ten
// minutes unless the test ends it sooner.
int64_t X11Session::startXterm(const QString& title)
{
    return start(QStringLiteral("xterm"), {QStringLiteral("-T"), title, QStringLiteral("-e"), QStringLiteral("sleep"),
                                           QStringLiteral("600")});
}

// VELMOR_X11_FIXTURE has to be defined by the build as a string literal, since QStringLiteral
// accepts nothing else.
int64_t X11Session::startFixture(int windows, const QString& title)
{
    return start(QStringLiteral(VELMOR_X11_FIXTURE), {QString::number(windows), title});
}

// The entry stays in processes. Once the program has exited its processId is 0, so later lookups
// by the old pid pass over it. A pid that matches nothing is ignored.
void X11Session::stop(int64_t pid)
{
    for (auto& p : processes) {
        if (p->processId() != pid) continue;
        p->kill();
        p->waitForFinished(kWaitMs);
    }
}

// A newline on the fixture's standard input is the request. QProcess buffers the write and sends
// it from the event loop, so wait with windowsOf afterwards to let it go out and take effect.
void X11Session::openAnotherWindow(int64_t pid)
{
    for (auto& p : processes)
        if (p->processId() == pid) p->write("\n");
}

// A snapshot of the table as it stands, in its front to back order. It runs no events, so repeated
// calls without a wait between them show nothing new.
std::vector<ClientWindow> X11Session::currentWindowsOf(int64_t pid) const
{
    std::vector<ClientWindow> out;
    for (const ClientWindow& w : desktop->windows().frontToBack())
        if (w.pid == pid) out.push_back(w);
    return out;
}

std::vector<ClientWindow> X11Session::windowsOf(int64_t pid, size_t count)
{
    // Shown too: the window manager maps a window once it has placed it, so its frame is final.
    EXPECT_TRUE(waitUntil(QStringLiteral("%1 windows of pid %2 listed and shown").arg(count).arg(pid),
                          [&] {
                              const auto windows = currentWindowsOf(pid);
                              // The count has to match exactly, so extra windows keep it waiting
                              // too. With a count of 0 the all_of test holds trivially, and this
                              // waits for the pid to have no windows.
                              return windows.size() == count &&
                                     std::all_of(windows.begin(), windows.end(),
                                                 [](const ClientWindow& w) { return w.viewable; });
                          },
                          [&] { return describe(desktop->windows().frontToBack()); }));
    // Read again after the wait and returned even when it timed out, so callers check the size
    // before indexing, as windowAway does.
    return currentWindowsOf(pid);
}

std::optional<ClientWindow> X11Session::current(windowserver::WindowID number) const
{
    return desktop->windows().window(number);
}

std::optional<ClientWindow> X11Session::windowAway(const QString& title, bool minimized)
{
    const int64_t app = startFixture(1, title);
    const auto w = windowsOf(app, 1);
    if (w.size() != 1) return std::nullopt;
    if (minimized) minimize(w[0]);
    // Index 2 is desktop 3. The wait below wants the desktop and the hidden state together,
    // because the two requests may show up in the table at different moments.
    moveToDesktop(w[0], 2);
    const bool away = waitUntil(QStringLiteral("the window waits on desktop 3"),
                                [&] {
                                    auto now = current(w[0].number);
                                    return now && now->desktop == 2u && now->hidden == minimized;
                                },
                                [&] { return describe(currentWindowsOf(app)); });
    EXPECT_TRUE(away) << title.toStdString();
    // The window has to move without the view following it, so the first desktop must still be the
    // one showing.
    EXPECT_EQ(reportedCurrentDesktop(), 0u);
    // EXPECT does not return, so the same conditions are tested again to hand back nothing instead
    // of a window in the wrong place.
    if (!away || reportedCurrentDesktop() != 0) return std::nullopt;
    return current(w[0].number);
}

void X11Session::minimize(const ClientWindow& w)
{
    // ICCCM's IconicState, the value a WM_CHANGE_STATE message carries to ask for minimizing.
    constexpr uint32_t kIconic = 3;
    user->sendToWindowManager(w.xid, Atom::wmChangeState, {kIconic, 0, 0, 0, 0});
}

void X11Session::moveToDesktop(const ClientWindow& w, uint32_t desktopIndex)
{
    // The 2 is the EWMH source indication for a pager or direct user action; 1 would mean an
    // ordinary application.
    user->sendToWindowManager(w.xid, Atom::netWmDesktop, {desktopIndex, 2, 0, 0, 0});
}

// EWMH has no separate request for this: a window on all desktops carries a reserved index in the
// same message.
void X11Session::makeSticky(const ClientWindow& w) { moveToDesktop(w, kAllDesktops); }

void X11Session::switchToDesktop(uint32_t desktopIndex)
{
    // Addressed to the root window, as the current desktop belongs to the screen and not to one
    // client.
    user->sendToWindowManager(user->root(), Atom::netCurrentDesktop, {desktopIndex, XCB_CURRENT_TIME, 0, 0, 0});
}

void X11Session::close(const ClientWindow& w)
{
    // Here the timestamp comes first and the source indication, again 2 for a user action, second.
    user->sendToWindowManager(w.xid, Atom::netCloseWindow, {XCB_CURRENT_TIME, 2, 0, 0, 0});
}

std::vector<xcb_window_t> X11Session::stackingFrontToBack() const
{
    auto list = user->property(user->requestProperty(user->root(), Atom::netClientListStacking, XCB_ATOM_WINDOW)).cardinals();
    // EWMH lists the stacking order bottom to top, so it is reversed to match the front to back
    // order of the table.
    return std::vector<xcb_window_t>(list.rbegin(), list.rend());
}

// An absent value reads as 0, which is also the index of the first desktop.
uint32_t X11Session::reportedCurrentDesktop() const
{
    return user->property(user->requestProperty(user->root(), Atom::netCurrentDesktop, XCB_ATOM_CARDINAL)).cardinal().value_or(0);
}

// 0 stands for no active window, since no X window has that id.
xcb_window_t X11Session::reportedActiveWindow() const
{
    return user->property(user->requestProperty(user->root(), Atom::netActiveWindow, XCB_ATOM_WINDOW)).cardinal().value_or(0);
}

std::vector<uint32_t> X11Session::reportedFrameExtents(xcb_window_t xid) const
{
    return user->property(user->requestProperty(xid, Atom::netFrameExtents, XCB_ATOM_CARDINAL)).cardinals();
}

QString X11Session::describe(const std::vector<ClientWindow>& windows)
{
    // A minimized window might print as: #12 x3e pid=70 "a" desktop=2 hidden 0,0 640x480. The xid
    // 62 appears in hexadecimal as 3e, and an unknown desktop as a question mark.
    QStringList rows;
    for (const ClientWindow& w : windows)
        rows << QStringLiteral("#%1 x%2 pid=%3 \"%4\" desktop=%5%6%7 %8,%9 %10x%11")
                    .arg(w.number)
                    .arg(w.xid, 0, 16)
                    .arg(w.pid)
                    .arg(w.title)
                    .arg(w.desktop ? QString::number(int64_t(*w.desktop)) : QStringLiteral("?"))
                    .arg(w.hidden ? QStringLiteral(" hidden") : QString())
                    .arg(w.viewable ? QStringLiteral(" viewable") : QString())
                    .arg(w.frame.x)
                    .arg(w.frame.y)
                    .arg(w.frame.width)
                    .arg(w.frame.height);
    return rows.isEmpty() ? QStringLiteral("no windows") : rows.join(QStringLiteral("; "));
}

} // namespace velmor::x11::testing
