// The X11 desktop's answers that come from the session rather than from the window manager: the
// system's capabilities, our own activation and the screens' and appearance's change
// announcements. They read Qt's application state, screens and palette, so they run on any Qt
// platform, with no display.

#include "platform/Diagnostics.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/screens/Screens.h"
#include "platform/system/System.h"
#include "platform/x11/OwnApplication.h"
#include "platform/x11/ScreensBackend.h"
#include "platform/x11/SystemBackend.h"
#include "support/SimEnvironment.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWindow>

#include <gmock/gmock.h>

namespace velmor::x11 {
namespace {

using ::testing::ElementsAre;
using system::Capability;

class SessionServicesTest : public test::SimTest {
protected:
    void SetUp() override
    {
        // The window-manager tests of this program make a bare application object, which cannot
        // become a GUI one later in the same process; ctest runs each test in a process of its own.
        if (QCoreApplication::instance() && !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            GTEST_SKIP() << "needs a GUI application, and this process made a bare one first";
        test::ensureQtApplication();
        platform::setReportSink([this](const QString& message) { reports << message; });
    }
    void TearDown() override { platform::setReportSink({}); }

    // Names posted on the default centre from now on, in order.
    std::vector<QString>& watch(std::initializer_list<QString> names)
    {
        for (const QString& name : names)
            observations.emplace_back(notifications::defaultCenter(),
                                      notifications::defaultCenter().addObserver(name, [this, name](const auto&) { posted.push_back(name); }));
        return posted;
    }

    std::vector<QString> posted;
    std::vector<notifications::Observation> observations;
    QStringList reports;
};

TEST_F(SessionServicesTest, CapabilitiesAreTheSessionsWhateverTheVersionBelowSays)
{
    sim.setOsVersion(26); // below, every capability would be there
    int asked = 0;
    bool compositor = false;
    SystemBackend backend(system::service(), [&] {
        ++asked;
        return compositor;
    });
    EXPECT_FALSE(backend.supports(Capability::shareableContentCapture));
    EXPECT_FALSE(backend.supports(Capability::accessPermissions));
    EXPECT_FALSE(backend.supports(Capability::systemGlass));
    // Everything else is the service's below.
    EXPECT_EQ(backend.osVersion(), system::service().osVersion());
    EXPECT_EQ(backend.homeDirectory(), system::service().homeDirectory());

    // A compositor that starts later is seen once the last answer is old enough, not before.
    compositor = true;
    env.advance(SystemBackend::kCompositorRecheckInterval - 0.001);
    EXPECT_FALSE(backend.supports(Capability::systemGlass));
    EXPECT_EQ(asked, 1);
    env.advance(0.001);
    EXPECT_TRUE(backend.supports(Capability::systemGlass));
    EXPECT_EQ(asked, 2);
    compositor = false;
    env.advance(SystemBackend::kCompositorRecheckInterval);
    EXPECT_FALSE(backend.supports(Capability::systemGlass));
}

TEST_F(SessionServicesTest, OwnActivationIsPostedEachTimeTheSessionFocusesUsOrMovesAway)
{
    auto& names = watch({notifications::kApplicationDidBecomeActive, notifications::kApplicationDidResignActive});
    OwnApplication own;
    const auto state = [](Qt::ApplicationState s) { emit qGuiApp->applicationStateChanged(s); };
    const bool startedActive = own.isActive();
    if (startedActive) state(Qt::ApplicationInactive);
    names.clear();

    state(Qt::ApplicationActive);
    EXPECT_TRUE(own.isActive());
    state(Qt::ApplicationInactive);
    EXPECT_FALSE(own.isActive());
    // Hidden after inactive is no new move away; active again is a new activation.
    state(Qt::ApplicationHidden);
    state(Qt::ApplicationActive);
    state(Qt::ApplicationActive);
    state(Qt::ApplicationInactive);
    EXPECT_THAT(names, ElementsAre(notifications::kApplicationDidBecomeActive, notifications::kApplicationDidResignActive,
                                   notifications::kApplicationDidBecomeActive, notifications::kApplicationDidResignActive));

}

TEST_F(SessionServicesTest, ThePolicyListsOurOrdinaryWindowsInTheTaskBarOrLeavesThemOut)
{
    std::vector<std::pair<QWindow*, bool>> asked;
    OwnApplication own([&](QWindow& w, bool listed) { asked.emplace_back(&w, listed); });
    QWindow main;
    main.resize(200, 100);
    main.show();
    QWindow panel(static_cast<QScreen*>(nullptr));
    panel.setFlags(Qt::Tool | Qt::FramelessWindowHint);
    panel.resize(100, 50);
    panel.show();
    QWindow hidden;

    own.setActivationPolicy(workspace::ActivationPolicy::accessory);
    EXPECT_EQ(own.activationPolicy(), workspace::ActivationPolicy::accessory);
    own.setActivationPolicy(workspace::ActivationPolicy::regular);
    EXPECT_THAT(asked, ElementsAre(std::pair<QWindow*, bool>(&main, false), std::pair<QWindow*, bool>(&main, true)));
    EXPECT_THAT(OwnApplication::ordinaryWindows(), ElementsAre(&main));
}

TEST_F(SessionServicesTest, ScreenChangesAreAnnouncedOnceABurstIsOver)
{
    auto& names = watch({notifications::kApplicationDidChangeScreenParameters});
    ScreensBackend backend(screens::service());
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // A monitor plugged in: the primary, its frame and its work area change one after another.
    emit qGuiApp->primaryScreenChanged(screen);
    emit screen->geometryChanged(screen->geometry());
    emit screen->availableGeometryChanged(screen->availableGeometry());
    EXPECT_TRUE(names.empty()); // observers hear of it after the last change, on main
    env.settle();
    EXPECT_EQ(names.size(), 1u);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("[X11Screens] screens changed: 0,0 "))) << reports[0].toStdString();

    // The work area alone (a panel added to the desktop) is a change too.
    emit screen->availableGeometryChanged(screen->availableGeometry());
    env.settle();
    EXPECT_EQ(names.size(), 2u);

    // Gone before its turn comes: nothing is posted.
    {
        ScreensBackend gone(screens::service());
        emit screen->availableGeometryChanged(screen->availableGeometry());
    }
    env.settle();
    EXPECT_EQ(names.size(), 2u + 1u); // the backend that lives on heard it too
}

TEST_F(SessionServicesTest, AppearanceAndAccentFollowTheDesktopsPalette)
{
    const QPalette before = QGuiApplication::palette();
    auto& names = watch({notifications::kAppearanceDidChange});
    ScreensBackend backend(screens::service());
    // Qt's own palette is no choice of the user's: light with the default accent.
    EXPECT_EQ(backend.effectiveAppearance(), screens::Appearance::light);
    EXPECT_EQ(backend.accentColor(), screens::defaultAccentColor());

    QPalette dark = before;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Highlight, QColor(0xe9, 0x54, 0x20));
    QGuiApplication::setPalette(dark);
    EXPECT_EQ(backend.effectiveAppearance(), screens::Appearance::dark);
    EXPECT_EQ(backend.accentColor(), QColor(0xe9, 0x54, 0x20));
    EXPECT_EQ(names.size(), 1u);

    // A palette change that changes neither is not announced.
    QPalette sameLook = dark;
    sameLook.setColor(QPalette::Base, QColor(0x10, 0x10, 0x10));
    QGuiApplication::setPalette(sameLook);
    EXPECT_EQ(names.size(), 1u);

    QGuiApplication::setPalette(before);
    EXPECT_EQ(backend.effectiveAppearance(), screens::Appearance::light);
    EXPECT_EQ(backend.accentColor(), screens::defaultAccentColor());
    EXPECT_EQ(names.size(), 2u);
}

} // namespace
} // namespace velmor::x11
