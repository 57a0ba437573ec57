#pragma once
// A fixture on the X11 test desktop (tools/x11/test-desktop.sh): our X11 desktop installed, a
// connection of the test's own to act as a user would (through the window manager), and the apps a
// test starts, ended by pid when it finishes. Without a display the tests skip, unless
// VELMOR_REQUIRE_X11=1, where that is a failure.
//
// Every wait is "until the window manager reports it, at most 5 s", failing with the last state seen.

#include "platform/notifications/InstalledCenters.h"
#include "platform/x11/ClientWindow.h"
#include "platform/x11/Connection.h"
#include "platform/x11/Desktop.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmor::x11::testing {

class X11Session : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Installs what the X11 desktop goes on top of (the app puts it over a simulated desktop, which
    // answers the services X11 does not make real); called once there is an application object.
    virtual void installUnderneath() {}

    // Runs the event loop until done() holds; false after 5 s, with what state() said last added to
    // the failure.
    [[nodiscard]] ::testing::AssertionResult waitUntil(const QString& what, const std::function<bool()>& done,
                                                       const std::function<QString()>& state);

    // Starts a program and keeps it to end in TearDown; its pid.
    int64_t start(const QString& program, const QStringList& arguments);
    int64_t startXterm(const QString& title);
    int64_t startFixture(int windows, const QString& title);
    // Ends a program this test started.
    void stop(int64_t pid);
    // Asks a fixture this test started for one more window.
    void openAnotherWindow(int64_t pid);
    // The pid's windows in our table, front to back; waits until there are `count` of them, all
    // on screen.
    std::vector<ClientWindow> windowsOf(int64_t pid, size_t count);
    std::vector<ClientWindow> currentWindowsOf(int64_t pid) const;
    std::optional<ClientWindow> current(windowserver::WindowID number) const;

    // A fixture with one window, minimized or not, moved to desktop 3 while desktop 1 shows; none
    // (with the failure added) when the window manager did not get it there.
    std::optional<ClientWindow> windowAway(const QString& title, bool minimized);

    // What a user (or a pager) asks of the window manager, through the test's own connection.
    void minimize(const ClientWindow& w);
    void moveToDesktop(const ClientWindow& w, uint32_t desktop);
    void makeSticky(const ClientWindow& w);
    void switchToDesktop(uint32_t desktop);
    void close(const ClientWindow& w);
    // Read straight from the window manager's properties, bypassing the table.
    std::vector<xcb_window_t> stackingFrontToBack() const;
    uint32_t reportedCurrentDesktop() const;
    xcb_window_t reportedActiveWindow() const;
    std::vector<uint32_t> reportedFrameExtents(xcb_window_t xid) const;

    static QString describe(const std::vector<ClientWindow>& windows);

    std::unique_ptr<notifications::InstalledCenters> centres;
    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<Connection> user;
    std::vector<std::unique_ptr<QProcess>> processes;
};

} // namespace velmor::x11::testing
