// The workspace over X11: the running applications are the processes owning windows, named by
// their desktop entries (or their window class), launched and terminated as the processes come
// and go.

#include "X11Session.h"

#include "launcher/InstalledApp.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/system/System.h"
#include "platform/workspace/FileIcons.h"
#include "platform/workspace/OwnIcon.h"
#include "platform/workspace/Workspace.h"
#include "platform/x11/WindowServerBackend.h"
#include "ui-kit/AppIconView.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <signal.h>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

namespace velmor::x11::testing {

namespace {

using workspace::RunningApplication;

// Desktop entries in a data folder of the test's own: the fixture has one, xterm none.
class WorkspaceOverX11 : public X11Session {
protected:
    // The order here matters: the old XDG values are read first so that TearDown can put them
    // back, the entry and its icon are written next, and the variables point at the test's folders
    // before the base class sets up its session. The observer comes last, once the session is
    // known to be up.
    void SetUp() override
    {
        savedHome = qgetenv("XDG_DATA_HOME");
        savedDirs = qgetenv("XDG_DATA_DIRS");
        // A fatal assertion returns from SetUp, but TearDown still runs. The saved values are
        // already read by then, so restoring them is right even when a folder could not be made.
        ASSERT_TRUE(home.isValid() && dirs.isValid());
        QDir(home.path()).mkpath(QStringLiteral("applications"));
        QImage icon(64, 64, QImage::Format_ARGB32);
        icon.fill(QColor::fromRgba(kEntryIconColour));
        ASSERT_TRUE(icon.save(entryIconPath()));
        QFile entry(home.filePath(QStringLiteral("applications/com.velmor.Fixture.desktop")));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        // StartupWMClass ties windows of class VelmorFixture to this entry. The second group has a
        // Name of its own, so a reader that runs past the end of the first group would report "Not
        // this one" and fail the localizedName check.
        entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Velmor Fixture\nExec=velmor-x11-fixture\n"
                                   "Icon=%1\nStartupWMClass=VelmorFixture\n[Desktop Action New]\nName=Not this one\n")
                        .arg(entryIconPath())
                        .toUtf8());
        // Closing writes out the buffered text, so that the entry is complete on disk before
        // anything looks it up.
        entry.close();
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        // An empty folder takes the place of the system's data folders, so an entry installed for
        // xterm is not found and the tests can expect its window class instead.
        qputenv("XDG_DATA_DIRS", dirs.path().toLocal8Bit());
        X11Session::SetUp();
        // A skip or a fatal failure in the base SetUp returns from that function alone, so it has
        // to be checked here before the rest goes on.
        if (IsSkipped() || HasFatalFailure()) return;
        // Records the name and pid of each notification that carries an application. The key is
        // counted before at() asks for it, and a notification without the key or without a 32-bit
        // number there leaves no record.
        token = notifications::workspaceCenter().addObserver({}, [this](const notifications::Notification& n) {
            if (auto pid = n.userInfo.count(notifications::kWorkspaceApplicationKey)
                               ? n.userInfo.at(notifications::kWorkspaceApplicationKey).asInt32()
                               : std::nullopt)
                posts.push_back({n.name, *pid});
        });
    }
    // The session ends first, while the test's folders are still in force, and the environment is
    // restored after it. A variable that was unset before comes back empty, which the XDG base
    // directory rules treat as unset.
    void TearDown() override
    {
        X11Session::TearDown();
        qputenv("XDG_DATA_HOME", savedHome);
        qputenv("XDG_DATA_DIRS", savedDirs);
    }

    // Searches a fresh list on each call, so it can be polled inside waitUntil. The empty result
    // means that the process is not listed, which the termination tests rely on.
    std::optional<RunningApplication> running(int64_t pid) const
    {
        for (const auto& app : workspace::runningApplications())
            if (app.processIdentifier() == pid) return app;
        return std::nullopt;
    }
    // Counts the posts since SetUp instead of looking for one, so that a test can demand exactly
    // one and notice a duplicate. The pid is narrowed to the 32-bit type in which the observer
    // stored it.
    int postsOf(const QString& name, int64_t pid) const
    {
        return int(std::count(posts.begin(), posts.end(), std::pair<QString, int32_t>{name, int32_t(pid)}));
    }
    // Describes both sides of what these tests compare, the current list and the notifications so
    // far, for the waits to report. With one fixture running it starts like "running: 4711
    // com.velmor.Fixture; posted: ", and an app without an identifier shows as "-".
    QString state() const
    {
        QStringList apps;
        for (const auto& app : workspace::runningApplications())
            apps << QStringLiteral("%1 %2").arg(app.processIdentifier()).arg(app.bundleIdentifier().value_or(QStringLiteral("-")));
        QStringList seen;
        for (const auto& [name, pid] : posts) seen << QStringLiteral("%1 %2").arg(name).arg(pid);
        return QStringLiteral("running: %1; posted: %2").arg(apps.join(QStringLiteral(", ")), seen.join(QStringLiteral(", ")));
    }

    // The fixture entry's Icon=: a picture file of one colour, by its absolute path.
    static constexpr QRgb kEntryIconColour = 0xFF3080C0;
    QString entryIconPath() const { return home.filePath(QStringLiteral("fixture-icon.png")); }

    // Interns the atom on the test's own connection, creating it if the server has none yet. The
    // length leaves out the terminating zero: the array takes 13 bytes, the name 12. The reply is
    // allocated with malloc, hence std::free, and no reply gives XCB_NONE.
    xcb_atom_t netWmIcon() const
    {
        static constexpr char kName[] = "_NET_WM_ICON";
        auto reply = std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)>(
            xcb_intern_atom_reply(user->raw(), xcb_intern_atom(user->raw(), 0, sizeof kName - 1, kName), nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_NONE);
    }

    // The folder behind XDG_DATA_HOME. GoogleTest builds a new fixture object for each test, so
    // entries and icons written by one test are gone before the next, and the folder is removed
    // only after TearDown.
    QTemporaryDir home;
    // The folder behind XDG_DATA_DIRS, empty unless a test writes into it.
    QTemporaryDir dirs;
    QByteArray savedHome;
    QByteArray savedDirs;
    int token = 0;
    // Notification names with their pids in order of arrival. Nothing is taken out during a test,
    // so postsOf counts over the whole of it.
    std::vector<std::pair<QString, int32_t>> posts;
};

TEST_F(WorkspaceOverX11, RunningAppsAreWindowOwnersInStartOrderNamedByTheirDesktopEntryOrClass)
{
    // Two windows of one process, which must still come out as one application with one launch.
    // Its windows are awaited before xterm starts, so the start order is certain.
    const int64_t fixture = startFixture(2, QStringLiteral("Named"));
    ASSERT_EQ(windowsOf(fixture, 2).size(), 2u);
    const int64_t term = startXterm(QStringLiteral("velmor workspace xterm"));
    ASSERT_EQ(windowsOf(term, 1).size(), 1u);
    // The launches are counted per process, not per window: the fixture has two windows and is to
    // be posted once.
    ASSERT_TRUE(waitUntil(QStringLiteral("both launches posted"),
                          [&] {
                              return postsOf(notifications::kWorkspaceDidLaunchApplication, fixture) == 1 &&
                                     postsOf(notifications::kWorkspaceDidLaunchApplication, term) == 1;
                          },
                          [&] { return state(); }));
    // Picks the two processes out of whatever else the session lists, keeping the list's own
    // order, which is what is being tested.
    std::vector<int64_t> order;
    for (const auto& app : workspace::runningApplications())
        if (app.processIdentifier() == fixture || app.processIdentifier() == term) order.push_back(app.processIdentifier());
    EXPECT_EQ(order, (std::vector<int64_t>{fixture, term}));
    const auto app = running(fixture);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundleIdentifier(), QStringLiteral("com.velmor.Fixture"));
    EXPECT_EQ(app->localizedName(), QStringLiteral("Velmor Fixture"));
    EXPECT_EQ(app->activationPolicy(), workspace::ActivationPolicy::regular);
    // Neither data folder has an entry for xterm, so its identifier is made of the prefix
    // x11.wmclass and its window class.
    EXPECT_EQ(running(term)->bundleIdentifier(), QStringLiteral("x11.wmclass.XTerm"));
    ASSERT_EQ(workspace::runningApplications(QStringLiteral("com.velmor.Fixture")).size(), 1u);
    // The two values come from separate calls, so this also checks that equality goes by the
    // application and not by the object.
    EXPECT_EQ(workspace::runningApplications(QStringLiteral("com.velmor.Fixture")).front(), *app);
}

TEST_F(WorkspaceOverX11, FrontmostIsTheActiveWindowsOwner)
{
    const int64_t first = startFixture(1, QStringLiteral("Front A"));
    const int64_t second = startFixture(1, QStringLiteral("Front B"));
    ASSERT_EQ(windowsOf(first, 1).size(), 1u);
    ASSERT_EQ(windowsOf(second, 1).size(), 1u);
    // Going back to the first app makes the last round a real change of front: whichever window
    // was active after the start, the second app is in front by then.
    for (int64_t pid : {first, second, first}) {
        const auto app = running(pid);
        ASSERT_TRUE(app);
        EXPECT_TRUE(app->activate());
        // The window manager activates a window in its own time, so the effect is awaited apart
        // from what activate() returned. The front app may be absent meanwhile, so it is tested
        // before its pid is read.
        EXPECT_TRUE(waitUntil(QStringLiteral("pid %1 frontmost").arg(pid),
                              [&] {
                                  auto front = workspace::frontmostApplication();
                                  return front && front->processIdentifier() == pid && app->isActive();
                              },
                              [&] { return QStringLiteral("active x%1").arg(reportedActiveWindow(), 0, 16); }));
    }
}

TEST_F(WorkspaceOverX11, HidingMinimizesEveryWindowAndUnhidingRestoresThem)
{
    const int64_t pid = startFixture(2, QStringLiteral("Hide"));
    ASSERT_EQ(windowsOf(pid, 2).size(), 2u);
    // The same value is used for hiding, asking and unhiding, so isHidden() has to report the
    // present state and not the one at the time of the lookup.
    const auto app = running(pid);
    ASSERT_TRUE(app);
    EXPECT_TRUE(app->hide());
    EXPECT_TRUE(waitUntil(QStringLiteral("hidden"), [&] { return app->isHidden(); },
                          [&] { return describe(currentWindowsOf(pid)); }));
    EXPECT_TRUE(app->unhide());
    // One window left minimized out of the two is enough to keep this waiting, so restoring just
    // the front one would not pass.
    EXPECT_TRUE(waitUntil(QStringLiteral("every window back"),
                          [&] {
                              auto windows = currentWindowsOf(pid);
                              return std::none_of(windows.begin(), windows.end(), [](const ClientWindow& w) { return w.hidden; });
                          },
                          [&] { return describe(currentWindowsOf(pid)); }));
}

// An app's icon: its desktop entry's Icon= (the fixture's entry in the test's data folder), even
// where the window manager has put a stand-in of its own on the window (openbox gives an iconless
// window its generic window picture); else the one its windows carry (a fixture of another class,
// with no entry); else the letter tile of its name (xterm, known here only by its window class and
// carrying no icon). Never the picture of a desktop-entry file.
TEST_F(WorkspaceOverX11, AnAppsIconIsItsDesktopEntrysElseItsWindowsOwnElseItsLetterTile)
{
    // Started before the two variables are set, so this fixture keeps its usual class, which the
    // desktop entry names.
    const int64_t plain = startFixture(1, QStringLiteral("Icon of the entry"));
    // The fixture inherits these from the test's environment. They are set around this one start
    // and removed right after it, so that no later process picks up the colour or the class.
    qputenv("VELMOR_FIXTURE_ICON", "e07020");
    qputenv("VELMOR_FIXTURE_CLASS", "VelmorIconCarrier");
    const int64_t carrying = startFixture(1, QStringLiteral("Icon carried"));
    qunsetenv("VELMOR_FIXTURE_ICON");
    qunsetenv("VELMOR_FIXTURE_CLASS");
    // Each process's one window is managed and the process is listed as running.
    auto bothListed = [&](int64_t a, int64_t b) -> ::testing::AssertionResult {
        // The windows are checked before the list, so that a process that never showed its window
        // is told apart from one that did but was not listed.
        if (windowsOf(a, 1).size() != 1u || windowsOf(b, 1).size() != 1u)
            return ::testing::AssertionFailure() << "a process's window is not managed";
        return waitUntil(QStringLiteral("both listed"), [&] { return running(a) && running(b); }, [&] { return state(); });
    };
    ASSERT_TRUE(bothListed(plain, carrying));

    const std::optional<QImage> entrys = running(plain)->icon();
    ASSERT_TRUE(entrys);
    EXPECT_EQ(entrys->size(), QSize(64, 64));
    EXPECT_EQ(entrys->pixel(32, 32), kEntryIconColour);

    // The 48-pixel entry of the two, the larger, in its own colour.
    ASSERT_EQ(running(carrying)->bundleIdentifier(), QStringLiteral("x11.wmclass.VelmorIconCarrier"));
    const std::optional<QImage> carried = running(carrying)->icon();
    ASSERT_TRUE(carried);
    EXPECT_EQ(carried->size(), QSize(48, 48));
    EXPECT_EQ(carried->pixel(24, 24), 0xFFE07020u);
    // A window that changes its icon: the new one, once the change is seen.
    std::vector<uint32_t> changed = {32, 32};
    changed.insert(changed.end(), 32 * 32, 0xFF2070E0u);
    const xcb_window_t client = windowsOf(carrying, 1)[0].xid;
    // Replaces the whole property, so none of the earlier pictures stay behind to be chosen over
    // the smaller new one. The count is in 32-bit elements, not bytes.
    xcb_change_property(user->raw(), XCB_PROP_MODE_REPLACE, client, netWmIcon(), XCB_ATOM_CARDINAL, 32,
                        uint32_t(changed.size()), changed.data());
    // XCB buffers requests, so without the flush the change could still sit in this process while
    // the wait below looks for it.
    user->flush();
    // The size alone tells the new picture from the old, 32 pixels against 48, and the colour
    // confirms that the pixels were read anew as well.
    EXPECT_TRUE(waitUntil(QStringLiteral("the changed icon is the app's"),
                          [&] {
                              const auto now = running(carrying)->icon();
                              return now && now->size() == QSize(32, 32) && now->pixel(16, 16) == 0xFF2070E0u;
                          },
                          [&] { return state(); }));

    const int64_t term = startXterm(QStringLiteral("velmor icon xterm"));
    ASSERT_EQ(windowsOf(term, 1).size(), 1u);
    ASSERT_TRUE(waitUntil(QStringLiteral("xterm listed"), [&] { return running(term).has_value(); }, [&] { return state(); }));
    const std::optional<QImage> tile = running(term)->icon();
    ASSERT_TRUE(tile);
    // The tile depends on the name and the identifier, so building it from the same pair must give
    // an equal picture. With no desktop entry, the name is the window class.
    EXPECT_EQ(*tile, workspace::letterTile(QStringLiteral("XTerm"), QStringLiteral("x11.wmclass.XTerm")));
    EXPECT_NE(*tile, workspace::genericFileIcon());

    // Another process of the same app shows the same tile; an iconless app of another class its own.
    const int64_t secondTerm = startXterm(QStringLiteral("velmor icon xterm 2"));
    // The -class option gives this xterm a window class of its own, and so another identifier and
    // name. An xterm closes when its command ends, so the long sleep keeps the window open during
    // the test.
    const int64_t otherTerm = start(QStringLiteral("xterm"), {QStringLiteral("-class"), QStringLiteral("VelmorOtherTerm"),
                                                              QStringLiteral("-T"), QStringLiteral("velmor other xterm"),
                                                              QStringLiteral("-e"), QStringLiteral("sleep"), QStringLiteral("600")});
    ASSERT_TRUE(bothListed(secondTerm, otherTerm));
    const std::optional<QImage> secondTile = running(secondTerm)->icon();
    ASSERT_TRUE(secondTile);
    EXPECT_EQ(*secondTile, *tile);
    const std::optional<QImage> otherTile = running(otherTerm)->icon();
    ASSERT_TRUE(otherTile);
    EXPECT_EQ(*otherTile, workspace::letterTile(QStringLiteral("VelmorOtherTerm"), QStringLiteral("x11.wmclass.VelmorOtherTerm")));
    EXPECT_NE(*otherTile, *tile);
}

// An app whose only icon is an SVG in the icon theme (as most modern apps) shows it drawn: its
// switcher card (the running app's icon) and its tile in the dock (its entry's file) show the same
// picture, never its letter tile.
TEST_F(WorkspaceOverX11, AnSvgOnlyIconIsTheSamePictureOnTheCardAndTheDockTile)
{
    // hicolor is the theme that icon lookups fall back to, so the picture is found whatever theme
    // the session uses.
    QDir(home.path()).mkpath(QStringLiteral("icons/hicolor/scalable/apps"));
    QFile svg(home.filePath(QStringLiteral("icons/hicolor/scalable/apps/velmor-test-vector.svg")));
    ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
    // The circle fills the 16 by 16 box from edge to edge, so the centre pixel is plain fill
    // colour at whatever size the picture is drawn.
    svg.write("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\"><circle cx=\"8\" cy=\"8\" r=\"8\" fill=\"#c03060\"/></svg>");
    svg.close();
    const QString entryPath = home.filePath(QStringLiteral("applications/com.velmor.Fixture.desktop"));
    QFile entry(entryPath);
    // Opening for writing alone empties the file, so this replaces the entry from SetUp. It is
    // done before the fixture starts, with an icon given by name and no longer by path.
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Velmor Fixture\nExec=velmor-x11-fixture\nIcon=velmor-test-vector\n"
                "StartupWMClass=VelmorFixture\n");
    entry.close();

    const int64_t app = startFixture(1, QStringLiteral("Vector icon"));
    ASSERT_EQ(windowsOf(app, 1).size(), 1u);
    ASSERT_TRUE(waitUntil(QStringLiteral("listed"), [&] { return running(app).has_value(); }, [&] { return state(); }));
    const std::optional<QImage> card = running(app)->icon();
    ASSERT_TRUE(card);
    // The drawn size is not assumed: the centre is worked out from the picture that came back.
    EXPECT_EQ(card->pixelColor(card->width() / 2, card->height() / 2), QColor(0xc0, 0x30, 0x60));
    EXPECT_EQ(*card, workspace::iconForFile(entryPath));
    EXPECT_NE(*card, workspace::letterTile(QStringLiteral("Velmor Fixture"), QStringLiteral("com.velmor.Fixture")));
}

TEST_F(WorkspaceOverX11, AnEndedProcessIsPostedTerminatedAndLeavesTheList)
{
    const int64_t pid = startFixture(1, QStringLiteral("Ending"));
    ASSERT_EQ(windowsOf(pid, 1).size(), 1u);
    ASSERT_TRUE(waitUntil(QStringLiteral("listed"), [&] { return running(pid).has_value(); }, [&] { return state(); }));
    // A copy is kept because running(pid) gives nothing once the process has ended, while
    // isTerminated() still has to be asked of something.
    const RunningApplication app = *running(pid);
    stop(pid);
    EXPECT_TRUE(waitUntil(QStringLiteral("termination posted"),
                          [&] { return postsOf(notifications::kWorkspaceDidTerminateApplication, pid) == 1; },
                          [&] { return state(); }));
    EXPECT_TRUE(app.isTerminated());
    // The process must be gone from the full list and from the lookup by pid alike.
    EXPECT_FALSE(running(pid));
    EXPECT_FALSE(workspace::runningApplication(int32_t(pid)));
}


// All processes' ends are watched together: those that end at once are each posted once, and the
// one still running stays listed and can end later.
TEST_F(WorkspaceOverX11, ProcessesEndingTogetherArePostedOnceEachWhileTheOthersStay)
{
    const int64_t first = startFixture(1, QStringLiteral("Ending A"));
    const int64_t second = startFixture(1, QStringLiteral("Ending B"));
    const int64_t staying = startFixture(1, QStringLiteral("Staying"));
    for (int64_t pid : {first, second, staying}) ASSERT_EQ(windowsOf(pid, 1).size(), 1u);
    ASSERT_TRUE(waitUntil(QStringLiteral("listed"),
                          [&] { return running(first) && running(second) && running(staying); }, [&] { return state(); }));
    // The two are stopped back to back with no wait between them, so that their ends can fall
    // together.
    stop(first);
    stop(second);
    EXPECT_TRUE(waitUntil(QStringLiteral("both terminations posted"),
                          [&] {
                              return postsOf(notifications::kWorkspaceDidTerminateApplication, first) == 1 &&
                                     postsOf(notifications::kWorkspaceDidTerminateApplication, second) == 1;
                          },
                          [&] { return state(); }));
    EXPECT_FALSE(running(first));
    EXPECT_FALSE(running(second));
    EXPECT_TRUE(running(staying));
    EXPECT_EQ(postsOf(notifications::kWorkspaceDidTerminateApplication, staying), 0);

    // Ending the third one later shows that the watch goes on after it has reported other
    // processes.
    stop(staying);
    EXPECT_TRUE(waitUntil(QStringLiteral("the last termination posted"),
                          [&] { return postsOf(notifications::kWorkspaceDidTerminateApplication, staying) == 1; },
                          [&] { return state(); }));
    // Counted again after the last end, since a further report could have repeated the earlier
    // ones.
    EXPECT_EQ(postsOf(notifications::kWorkspaceDidTerminateApplication, first), 1);
    EXPECT_EQ(postsOf(notifications::kWorkspaceDidTerminateApplication, second), 1);
}

TEST_F(WorkspaceOverX11, OpeningADesktopEntryRunsItsCommandAndListsTheAppAtOnceButNeverTwice)
{
    const QString path = home.filePath(QStringLiteral("applications/com.velmor.Opened.desktop"));
    QFile entry(path);
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // The program's path is quoted because it may contain spaces. The arguments ask for one window
    // titled "Opened 1". The %U stands for links to open and must vanish when there are none;
    // arg() leaves it alone because it replaces only numbered places.
    entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Opened Fixture\nExec=\"%1\" 1 Opened %U\n")
                    .arg(QStringLiteral(VELMOR_X11_FIXTURE))
                    .toUtf8());
    entry.close();
    // The identifier is the entry's file name without its .desktop ending.
    EXPECT_EQ(workspace::urlForApplication(QStringLiteral("com.velmor.Opened")), path);

    std::vector<std::pair<std::optional<RunningApplication>, std::optional<QString>>> opened;
    auto open = [&] {
        workspace::openApplication(path, workspace::OpenConfiguration{},
                                   [&](std::optional<RunningApplication> app, std::optional<QString> error) {
                                       opened.emplace_back(app, error);
                                   });
    };
    open();
    // Read straight after the call with no wait: the answer has to arrive before openApplication
    // returns.
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_TRUE(opened[0].first) << opened[0].second.value_or(QString()).toStdString();
    const RunningApplication app = *opened[0].first;
    const int64_t pid = app.processIdentifier();
    // Ours to end: it runs detached from this process.
    struct Ender {
        int64_t pid;
        // As a destructor it also runs when an assertion below leaves the test early, so the
        // detached process does not outlive it.
        ~Ender() { ::kill(pid_t(pid), SIGKILL); }
    } ender{pid};
    EXPECT_EQ(app.bundleIdentifier(), QStringLiteral("com.velmor.Opened"));
    EXPECT_EQ(app.localizedName(), QStringLiteral("Opened Fixture"));
    // The launch is already posted at this point, before the test has waited for a window to
    // appear.
    EXPECT_EQ(postsOf(notifications::kWorkspaceDidLaunchApplication, pid), 1);
    ASSERT_EQ(windowsOf(pid, 1).size(), 1u);
    EXPECT_EQ(windowsOf(pid, 1)[0].title, QStringLiteral("Opened 1"));

    // Once it runs, opening it again brings it forward instead.
    open();
    ASSERT_EQ(opened.size(), 2u);
    // The second answer names the process already running. The window and launch counts below stay
    // at one, so no second copy was started.
    EXPECT_EQ(opened[1].first, app);
    EXPECT_EQ(currentWindowsOf(pid).size(), 1u);
    EXPECT_EQ(postsOf(notifications::kWorkspaceDidLaunchApplication, pid), 1);
}

TEST_F(WorkspaceOverX11, AnEntryWithoutACommandFailsToOpenWithTheReason)
{
    const QString path = home.filePath(QStringLiteral("applications/com.velmor.Empty.desktop"));
    QFile entry(path);
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Empty\n");
    entry.close();
    std::optional<QString> failure;
    // Kept apart from the failure text, so that a callback that never ran is not mistaken for one
    // that ran without giving a reason.
    bool answered = false;
    workspace::openApplication(path, workspace::OpenConfiguration{},
                               [&](std::optional<RunningApplication> app, std::optional<QString> error) {
                                   answered = true;
                                   EXPECT_FALSE(app);
                                   failure = error;
                               });
    EXPECT_TRUE(answered);
    EXPECT_TRUE(failure && failure->contains(QStringLiteral("no command"))) << failure.value_or(QString()).toStdString();
}

TEST_F(WorkspaceOverX11, AnExecutableFileRunsDetachedAndAnythingElseIsRefused)
{
    const QString script = home.filePath(QStringLiteral("start-fixture"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // With exec the fixture replaces the shell and keeps its pid. Without it the pid handed back
    // would be the shell's, and the window would belong to a child process.
    file.write(QStringLiteral("#!/bin/sh\nexec \"%1\" 1 Script\n").arg(QStringLiteral(VELMOR_X11_FIXTURE)).toUtf8());
    file.close();
    // The owner's execute permission is what sets this file apart from the text file below, which
    // is written without it.
    ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QString plain = home.filePath(QStringLiteral("notes.txt"));
    QFile notes(plain);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a program\n");
    notes.close();

    std::optional<RunningApplication> app;
    std::optional<QString> error;
    workspace::openApplication(script, workspace::OpenConfiguration{},
                               [&](std::optional<RunningApplication> a, std::optional<QString> e) {
                                   app = a;
                                   error = e;
                               });
    ASSERT_TRUE(app) << error.value_or(QString()).toStdString();
    struct Ender {
        int64_t pid;
        ~Ender() { ::kill(pid_t(pid), SIGKILL); }
    } ender{app->processIdentifier()};
    ASSERT_EQ(windowsOf(app->processIdentifier(), 1).size(), 1u);
    EXPECT_EQ(windowsOf(app->processIdentifier(), 1)[0].title, QStringLiteral("Script 1"));

    // A file without execute permission, a folder and a path where nothing exists. The folder
    // matters because folders carry execute permission too, so looking at that bit alone would let
    // it through.
    for (const QString& refused : {plain, home.path(), home.filePath(QStringLiteral("missing"))}) {
        SCOPED_TRACE(refused.toStdString());
        bool answered = false;
        workspace::openApplication(refused, workspace::OpenConfiguration{},
                                   [&](std::optional<RunningApplication> a, std::optional<QString> e) {
                                       answered = true;
                                       EXPECT_FALSE(a);
                                       EXPECT_TRUE(e && e->contains(QStringLiteral("neither a desktop entry nor an executable")))
                                           << e.value_or(QString()).toStdString();
                                   });
        EXPECT_TRUE(answered);
    }
}

// Only what a browser or a mail program opens reaches the desktop's URL handler; anything else is
// refused here, so that the row that asked says it failed (and nothing is handed to whatever program
// claims a file or a scheme of its own).
TEST_F(WorkspaceOverX11, LinksOtherThanWebAndMailAreRefusedWithoutReachingTheDesktop)
{
    // These fail for different reasons: some have a scheme that is neither web nor mail, one has a
    // web scheme but no host, and one has no scheme at all.
    for (const char* refused : {"x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility",
                                "file:///etc/passwd", "https:///no-host", "javascript:alert(1)", "not a link", ""}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(workspace::openURL(QString::fromUtf8(refused)));
    }
}

// A web or mail link goes to xdg-open, and whether it opened is what xdg-open says: here a stand-in
// of the test's own, first in PATH, that has no handler for the link (as xdg-open with no browser
// installed), then one that has.
TEST_F(WorkspaceOverX11, ALinkOpensWhenTheDesktopsHandlerTakesItAndNotWhenItHasNone)
{
    dispatch::VirtualTimeEnvironment time; // the links open on the main queue, which this test's thread stands for
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QByteArray savedPath = qgetenv("PATH");
    // The test's folder goes in front so that its xdg-open is found first, and the old PATH stays
    // behind it for everything else.
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + savedPath);
    // Writes a script that does nothing but exit with the given status. The second call overwrites
    // the first script under the same name.
    const auto handler = [&](int status) {
        QFile script(bin.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nexit %1\n").arg(status).toUtf8());
        script.close();
        QFile::setPermissions(script.fileName(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    // The failing handler comes first, so the second round also shows that an earlier failure does
    // not stop a later link from opening.
    for (const auto& [status, opened] : {std::pair{3, false}, std::pair{0, true}}) {
        SCOPED_TRACE(status);
        handler(status);
        // Empty until the callback runs, which keeps "not answered yet" apart from the answer
        // false.
        std::optional<bool> answer;
        workspace::openURL(QStringLiteral("https://velmor.example.com/"), [&](bool o) { answer = o; });
        EXPECT_TRUE(waitUntil(QStringLiteral("xdg-open answered"), [&] { return answer.has_value(); }, [] { return QString(); }));
        EXPECT_EQ(answer, opened);
    }
    qputenv("PATH", savedPath);
}

TEST_F(WorkspaceOverX11, ThePickersListTheDesktopEntriesInTheSessionsLanguage)
{
    QFile translated(dirs.filePath(QStringLiteral("applications/org.velmor.Files.desktop")));
    // The file objects only hold a path until they are opened, so the folder has to exist by the
    // open() below and not before.
    QDir(dirs.path()).mkpath(QStringLiteral("applications"));
    ASSERT_TRUE(translated.open(QIODevice::WriteOnly));
    // The session's language is fr_FR and the entry offers only fr, so the name has to be found by
    // the language without its country.
    translated.write("[Desktop Entry]\nType=Application\nName=Files\nName[fr]=Fichiers\nExec=true\n");
    translated.close();
    QFile helper(dirs.filePath(QStringLiteral("applications/org.velmor.Helper.desktop")));
    ASSERT_TRUE(helper.open(QIODevice::WriteOnly));
    // NoDisplay keeps an entry out of menus, so this one must be missing from the list expected
    // below.
    helper.write("[Desktop Entry]\nType=Application\nName=Helper\nNoDisplay=true\nExec=true\n");
    helper.close();
    const QByteArray savedLanguage = qgetenv("LANGUAGE");
    // Set for the scan alone and put back right after it, before anything is checked.
    qputenv("LANGUAGE", "fr_FR");

    const std::vector<InstalledApp> apps = InstalledApp::scanInstalledApps();
    qputenv("LANGUAGE", savedLanguage);
    std::vector<InstalledApp> ours;
    for (const InstalledApp& a : apps)
        if (a.bundleID.contains(QStringLiteral("velmor"))) ours.push_back(a);
    // The comparison includes the order. One entry comes from each data folder, so both must have
    // been scanned, and the identifiers filtered above keep other apps out of the result.
    EXPECT_EQ(ours, (std::vector<InstalledApp>{
                        {QStringLiteral("Fichiers"), translated.fileName(), QStringLiteral("org.velmor.Files")},
                        {QStringLiteral("Velmor Fixture"), home.filePath(QStringLiteral("applications/com.velmor.Fixture.desktop")),
                         QStringLiteral("com.velmor.Fixture")}}));
    EXPECT_TRUE(std::none_of(apps.begin(), apps.end(), [](const InstalledApp& a) { return a.name == QStringLiteral("Finder"); }));
}

TEST_F(WorkspaceOverX11, AnEntryShowsItsOwnIconAndOtherFilesTheirKindsPicture)
{
    // The icon theme is read on the main queue, which this test's thread stands for.
    dispatch::VirtualTimeEnvironment time;
    QDir(home.path()).mkpath(QStringLiteral("icons/hicolor/48x48/apps"));
    QImage green(48, 48, QImage::Format_ARGB32);
    green.fill(Qt::green);
    ASSERT_TRUE(green.save(home.filePath(QStringLiteral("icons/hicolor/48x48/apps/velmor-test-painted.png"))));
    QImage blue(32, 32, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    const QString bluePath = home.filePath(QStringLiteral("blue.png"));
    ASSERT_TRUE(blue.save(bluePath));
    // The file is closed when the function returns, so the entry is complete before its path is
    // used. EXPECT_TRUE is needed here because a fatal assertion cannot be used in a function that
    // returns a value.
    const auto writeEntry = [&](const QString& id, const QString& icon) {
        QFile entry(home.filePath(QStringLiteral("applications/%1.desktop").arg(id)));
        EXPECT_TRUE(entry.open(QIODevice::WriteOnly));
        // Both places are filled in one call, so a percent sign in the icon's path would not be
        // taken for another place.
        entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=true\nIcon=%2\n").arg(id, icon).toUtf8());
        return entry.fileName();
    };
    // Three ways to name an icon: by a name the theme holds, by an absolute path, and by a name
    // that is found nowhere.
    const QString byName = writeEntry(QStringLiteral("org.velmor.Painted"), QStringLiteral("velmor-test-painted"));
    const QString byPath = writeEntry(QStringLiteral("org.velmor.Blue"), bluePath);
    const QString unknown = writeEntry(QStringLiteral("org.velmor.Unknown"), QStringLiteral("velmor-test-no-such-icon"));

    const QImage named = workspace::iconForFile(byName);
    ASSERT_FALSE(named.isNull());
    EXPECT_EQ(named.pixelColor(named.width() / 2, named.height() / 2), QColor(Qt::green));
    const QImage pathed = workspace::iconForFile(byPath);
    ASSERT_FALSE(pathed.isNull());
    EXPECT_EQ(pathed.pixelColor(pathed.width() / 2, pathed.height() / 2), QColor(Qt::blue));
    // An entry whose icon is nowhere stands for an app all the same: its letter tile, not the picture
    // of a desktop-entry file. A file that is no entry gets the icon theme's picture of its kind.
    EXPECT_EQ(workspace::iconForFile(unknown), workspace::letterTile(QStringLiteral("org.velmor.Unknown"), QStringLiteral("org.velmor.Unknown")));
    EXPECT_NE(workspace::iconForFile(unknown), workspace::themeIconForFile(unknown));
    EXPECT_EQ(workspace::iconForFile(bluePath), workspace::themeIconForFile(bluePath));
    // Velmor's own entry (or program) shows Velmor's own icon, whether or not the icon theme holds it.
    EXPECT_EQ(workspace::iconForFile(system::processInfo().bundlePath), workspace::own::applicationIconImage(workspace::kFileIconPixels));

    // The rows of the pickers and the dock's tiles load an app's icon by its entry's path.
    std::map<QString, QImage> rows;
    // The callback runs later from the queue, so it takes its own copy of the path; the loop
    // variable is gone by then. The map outlives the callbacks and is held by reference.
    for (const QString& path : {byPath, unknown})
        AppIconView::loadIcon(path, 1.0, [&rows, path](const QImage& icon, AppIconView::IconSource) { rows[path] = icon; });
    // Runs what loadIcon queued. The rows are filled only after this, one for each of the two
    // paths.
    time.runUntilIdle();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[byPath].pixelColor(rows[byPath].width() / 2, rows[byPath].height() / 2), QColor(Qt::blue));
    // A row's picture has been through renderIcon, so the plain tile is rendered at the same
    // points and scale before the two are compared.
    const std::optional<QImage> tileRow = AppIconView::renderIcon(
        workspace::letterTile(QStringLiteral("org.velmor.Unknown"), QStringLiteral("org.velmor.Unknown")), AppIconView::kRenderedPoints, 1.0);
    ASSERT_TRUE(tileRow);
    EXPECT_EQ(rows[unknown], *tileRow);
}

} // namespace

} // namespace velmor::x11::testing
