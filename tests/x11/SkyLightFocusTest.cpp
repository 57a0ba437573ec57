// SkyLight's focus over openbox, end to end: the focus sequence's window-server and element calls
// reach the real window manager, which must end with the window's desktop current and the window
// active. The sequence runs on dispatch queues in virtual time; the window manager answers in real
// time.

#include "X11Session.h"

#include "inventory/SkyLight.h"
#include "platform/ax/Accessibility.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/sim/Desktop.h"
#include "services/AppServices.h"

namespace velmor::x11::testing {

namespace {

class SkyLightFocusOverEwmh : public X11Session {
protected:
    // As in the app: a simulated desktop answers what X11 does not make real yet (the screens).
    void installUnderneath() override
    {
        time.emplace();
        simulated.emplace();
        simulated->setQuiet(true);
        simulated->addDisplay({.id = 1, .frame = {0, 0, 1920, 1080}});
        simulated->install();
    }
    void SetUp() override
    {
        X11Session::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        services.emplace();
    }
    void TearDown() override
    {
        services.reset();
        X11Session::TearDown();
        simulated.reset();
        time.reset();
    }

    std::optional<dispatch::VirtualTimeEnvironment> time;
    std::optional<sim::Desktop> simulated;
    std::optional<AppServices> services;
};

} // namespace

TEST_F(SkyLightFocusOverEwmh, AWindowOfAnotherDesktopEndsActiveWithItsDesktopCurrentAMinimizedOneRestored)
{
    for (bool minimized : {false, true}) {
        SCOPED_TRACE(minimized ? "minimized" : "plain");
        const auto away = windowAway(minimized ? QStringLiteral("Focus minimized") : QStringLiteral("Focus"), minimized);
        ASSERT_TRUE(away);
        const int64_t app = away->pid;
        ASSERT_EQ(SkyLight::mainDisplayCurrentSpace(), 1u) << "desktop 1 is the current Space";
        const auto windows = ax::copyAttribute(ax::createApplication(int32_t(app)), ax::kAXWindowsAttribute);
        ASSERT_TRUE(windows.value.asArray() && windows.value.asArray()->size() == 1);
        const auto element = windows.value.asArray()->front().asElement();

        EXPECT_TRUE(SkyLight::focus(away->number, int32_t(app), element, minimized));
        time->runUntilIdle();
        EXPECT_TRUE(waitUntil(QStringLiteral("desktop 3 current and the window active"),
                              [&] {
                                  auto now = current(away->number);
                                  return reportedCurrentDesktop() == 2 && reportedActiveWindow() == away->xid && now &&
                                         !now->hidden && now->viewable;
                              },
                              [&] {
                                  return QStringLiteral("desktop %1, active x%2; %3")
                                      .arg(reportedCurrentDesktop())
                                      .arg(reportedActiveWindow(), 0, 16)
                                      .arg(describe(currentWindowsOf(app)));
                              }));
        // The arrival watch runs out without undoing anything.
        time->fastForwardBy(SkyLight::kSpaceArrivalWatch + 0.2);
        EXPECT_EQ(reportedCurrentDesktop(), 2u);
        EXPECT_EQ(reportedActiveWindow(), away->xid);

        switchToDesktop(0);
        ASSERT_TRUE(waitUntil(QStringLiteral("back on desktop 1"), [&] { return reportedCurrentDesktop() == 0; },
                              [&] { return QStringLiteral("desktop %1").arg(reportedCurrentDesktop()); }));
    }
}

} // namespace velmor::x11::testing
