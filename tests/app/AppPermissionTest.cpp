/*
 * Checks how a permission request turns into a system prompt, a login item registration or a trip
 * to the settings pane. For accessibility and screen recording, request returns true while the one
 * prompt is still unused and false afterwards; the used prompt is remembered in defaults. The
 * settings row calls the same logic and opens the matching pane when it gets a failure. Launch at
 * login has no such mark: it registers each time, and its result is that of the registration.
 */
#include "platform/defaults/Defaults.h"
#include "platform/sim/CaptureAccessBackend.h"
#include "platform/system/System.h"
#include "services/AppPermission.h"
#include "settings/PermissionManagementSection.h"
#include "support/SimEnvironment.h"

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

using ::testing::ElementsAre;

class AppPermissionTest : public SimTest {
protected:
    // Both permissions start out missing, so a request has something to ask for.
    void SetUp() override
    {
        sim.setTrusted(false);
        sim.setScreenRecording(false);
    }
};

TEST_F(AppPermissionTest, SystemPromptsAreUsedOncePerPermission)
{
    // True means that the prompt was shown, not that access was granted: the count rises to 1
    // while the permission is still missing.
    EXPECT_TRUE(permissions::request(AppPermission::accessibility));
    EXPECT_EQ(sim.trustPromptCount(), 1);
    EXPECT_FALSE(permissions::request(AppPermission::accessibility));
    EXPECT_EQ(sim.trustPromptCount(), 1);
    // The mark lives in defaults under a key that ends in the permission's name, so using up one
    // prompt leaves the other permission's prompt available.
    EXPECT_EQ(defaults::boolean(QStringLiteral("AppPermission.systemPromptConsumed.accessibility")), true);

    EXPECT_TRUE(permissions::request(AppPermission::screenRecording));
    EXPECT_FALSE(permissions::request(AppPermission::screenRecording));
    EXPECT_EQ(sim.captureAccess().promptCount(), 1);

    // Forgetting the mark lets the prompt come once more.
    defaults::remove(QStringLiteral("AppPermission.systemPromptConsumed.accessibility"));
    EXPECT_TRUE(permissions::request(AppPermission::accessibility));
    EXPECT_EQ(sim.trustPromptCount(), 2);
}

TEST_F(AppPermissionTest, ExhaustedPromptSendsTheSettingsRowToSystemSettings)
{
    PermissionManagementSection::requestPermission(AppPermission::accessibility);
    // The first click used the system prompt, so no pane is opened on top of it.
    EXPECT_TRUE(sim.recorder().urlsOpened().isEmpty());
    PermissionManagementSection::requestPermission(AppPermission::accessibility);
    // Screen recording still has its own prompt, so this click opens nothing; the next one opens
    // the second address.
    PermissionManagementSection::requestPermission(AppPermission::screenRecording);
    PermissionManagementSection::requestPermission(AppPermission::screenRecording);
    EXPECT_THAT(sim.recorder().urlsOpened(),
                ElementsAre("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility",
                            "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture"));
}

TEST_F(AppPermissionTest, LoginItemRegistersOnEveryRequestAndLogsTheOutcome)
{
    EXPECT_TRUE(permissions::request(AppPermission::launchAtLogin));
    EXPECT_TRUE(permissions::request(AppPermission::launchAtLogin));
    EXPECT_EQ(sim.recorder().count(QStringLiteral("system"), QStringLiteral("registerLoginItem")), 2);
    EXPECT_EQ(system::loginItem().status(), system::LoginItemStatus::enabled);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppPermission] 开机启动申请成功")));
    // Accessibility has nothing to register: the call returns false before it reaches the system,
    // and the count stays at 2.
    EXPECT_FALSE(permissions::registerLaunchAtLogin(AppPermission::accessibility));
    EXPECT_EQ(sim.recorder().count(QStringLiteral("system"), QStringLiteral("registerLoginItem")), 2);
}

// A registration that fails is a failed request, so the settings row can send the user to the pane.
TEST_F(AppPermissionTest, FailedLoginItemRegistrationIsReportedAsAFailure)
{
    // The answer text becomes the error in the log line. The fault is added once and stands for
    // the three registrations below.
    sim.faults().add({.service = QStringLiteral("system"), .call = QStringLiteral("registerLoginItem"),
                      .answer = sim::FaultAnswer::of(platform::Value(QStringLiteral("Operation not permitted")))});
    EXPECT_FALSE(permissions::registerLaunchAtLogin(AppPermission::launchAtLogin));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppPermission] 开机启动申请失败 error=Operation not permitted")));
    EXPECT_FALSE(permissions::request(AppPermission::launchAtLogin));
    // A failed registration leads to the pane on the very first click, as there is no prompt to
    // use up first.
    PermissionManagementSection::requestPermission(AppPermission::launchAtLogin);
    EXPECT_THAT(sim.recorder().urlsOpened(),
                ElementsAre("x-apple.systempreferences:com.apple.LoginItems-Settings.extension"));
    // A failed attempt must not leave the login item marked as enabled.
    EXPECT_NE(system::loginItem().status(), system::LoginItemStatus::enabled);
}

} // namespace
} // namespace velmor::test
