/*
 * Launches the AppDelegate in a simulated session and checks what a user would meet: the main
 * window, the Dock icon, the status item with its menu, the quit alert, the tutorial and the
 * prewarms. Settings that startup depends on are stored before launch(); after it, tests act
 * through the status menu, the settings or the simulator. Several delays are bracketed by one
 * advance that stops just short of the limit and one that reaches it, so a timer that fires too
 * early or too late fails the test.
 */
#include "ShellFixture.h"

#include "inventory/AppWindowMonitor.h"
#include "launcher/DockAutoListenManager.h"
#include "platform/defaults/Defaults.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/workspace/RunningApplication.h"
#include "services/EntryTrace.h"
#include "services/LocalizationObserver.h"
#include "services/MainWindowNotifications.h"
#include "settings/GeneralSection.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/ThumbnailPrewarm.h"
#include "support/ShippedTranslations.h"
#include "tutorial/FirstLaunchHintController.h"

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

using workspace::ActivationPolicy;

class AppDelegateTest : public ShellTest {};

TEST_F(AppDelegateTest, OrdinaryLaunchShowsTheMainWindowOverTheVisibleFrameAndChecksTheTutorialAt0_7s)
{
    int didShow = 0;
    // Registered before launch() to catch the notification of the first show, and held in a local
    // so that the observation lasts for the whole test.
    notifications::Observation seen(notifications::defaultCenter(),
                                    notifications::defaultCenter().addObserver(kMainWindowDidShow, [&](const auto&) { ++didShow; }));
    sim.setTrusted(false);
    // Auto-listen off selects the 0.7 s delay before the tutorial; with it on, the tutorial comes
    // at 0.2 s, as a later test shows.
    defaults::set(QStringLiteral("app.dockAutoListen"), platform::Value(false));
    launch();

    ASSERT_TRUE(mainWindowVisible());
    const screens::WindowState w = *mainWindow();
    EXPECT_EQ(w.frame, screens::mainScreen()->visibleFrame);
    EXPECT_EQ(w.styleMask, screens::kStyleFullSizeContentView);
    EXPECT_EQ(w.collectionBehavior, 257u);
    EXPECT_FALSE(w.hasShadow);
    EXPECT_FALSE(w.isOpaque);
    EXPECT_TRUE(w.isKey);
    // Launching must announce the window exactly once, not once per step that touches it.
    EXPECT_EQ(didShow, 1);
    EXPECT_EQ(policy(), ActivationPolicy::regular);
    EXPECT_EQ(sim.frontmostPid(), sim.ownPid());
    EXPECT_EQ(windowing().statusItems().size(), 1u);
    EXPECT_EQ(sim.trustPromptCount(), 1);
    EXPECT_EQ(AppDelegate::shared(), delegate.get());

    env.advance(0.699);
    EXPECT_EQ(FirstLaunchHintController::shared().showRequests(), 0);
    env.advance(0.001);
    EXPECT_EQ(FirstLaunchHintController::shared().showRequests(), 1);
}

TEST_F(AppDelegateTest, LoginItemLaunchStaysInTheBackgroundWithoutWindowOrTutorial)
{
    // The hidden Dock icon is what makes the accessory policy below the expected one.
    defaults::set(QStringLiteral("app.showDock"), platform::Value(false));
    sim.setTrusted(false);
    launch(true);

    EXPECT_FALSE(mainWindow());
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppDelegate] 登录项启动，跳过主窗口显示，后台驻留")));
    EXPECT_EQ(policy(), ActivationPolicy::accessory);
    EXPECT_EQ(windowing().statusItems().size(), 1u);
    EXPECT_EQ(sim.trustPromptCount(), 1);
    // Well past both tutorial delays, 0.2 s and 0.7 s, so a request that was merely late would be
    // counted.
    env.advance(5);
    EXPECT_EQ(FirstLaunchHintController::shared().showRequests(), 0);
    // A background start skips the window but still schedules the prewarm for the switcher, and
    // the mark stays set once its time has passed.
    EXPECT_TRUE(AppWindowSwitcher::shared().prewarm().thumbnailPrewarmScheduled());
}

TEST_F(AppDelegateTest, WithAutoListenTheTutorialFollowsTheFirstDockSynchronisationBy0_2s)
{
    launch();
    // Nothing in this test turns auto-listen off, so the launch starts the manager and the shorter
    // delay applies.
    EXPECT_TRUE(DockAutoListenManager::shared().isRunning);
    env.advance(0.199);
    EXPECT_EQ(FirstLaunchHintController::shared().showRequests(), 0);
    env.advance(0.001);
    EXPECT_EQ(FirstLaunchHintController::shared().showRequests(), 1);
}

TEST_F(AppDelegateTest, StoredTutorialMarkKeepsTheTutorialAway)
{
    // A text in place of a boolean: the stored value need not be true for the tutorial to stay
    // away.
    defaults::set(QStringLiteral("app.firstLaunchHintShown"), platform::Value(QStringLiteral("any")));
    launch();
    // One second covers the tutorial's delay with auto-listen on as well as off.
    env.advance(1);
    EXPECT_EQ(FirstLaunchHintController::shared().showRequests(), 0);
}

TEST_F(AppDelegateTest, HiddenDockIconIsReassertedAfter0_3sWhenSomethingRaisedIt)
{
    defaults::set(QStringLiteral("app.showDock"), platform::Value(false));
    launch();
    EXPECT_EQ(policy(), ActivationPolicy::accessory);
    workspace::own::setActivationPolicy(ActivationPolicy::regular); // something raised it

    // The policy is not watched continuously: the raised one stands until the check 0.3 s after
    // launch puts it right.
    env.advance(0.299);
    EXPECT_EQ(policy(), ActivationPolicy::regular);
    env.advance(0.001);
    EXPECT_EQ(policy(), ActivationPolicy::accessory);
    // The number in the line is the policy after the correction, 1 for accessory.
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppDelegate] 检测到激活策略被提升为前台，补设 accessory 当前=1")));
}

TEST_F(AppDelegateTest, DockSettingChangeAppliesTheStoredValueAndLogs)
{
    launch();
    // No time is advanced here, so the change has to take effect within the setter's call.
    GeneralSection::setShowDock(false);
    EXPECT_EQ(policy(), ActivationPolicy::accessory);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppDelegate] Dock 图标显隐变更 show=false policy=1")));
    GeneralSection::setShowDock(true);
    EXPECT_EQ(policy(), ActivationPolicy::regular);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppDelegate] Dock 图标显隐变更 show=true policy=0")));
}

// A hidden window is released 30 s after the app resigned active, unless it became active sooner.
TEST_F(AppDelegateTest, HiddenMainWindowIsReleasedThirtySecondsAfterResigningActive)
{
    // Another app is needed to take the front later, as that is what makes Velmor resign active.
    sim.launchApp({.pid = 501, .bundleId = QStringLiteral("com.example.mail"), .name = QStringLiteral("Mail")});
    launch();
    env.settle();
    ASSERT_TRUE(windowing().chooseStatusMenuItem(QStringLiteral("隐藏")));
    EXPECT_FALSE(mainWindowVisible());
    // Hiding from the menu takes the Dock icon away too, although the Dock setting itself was not
    // changed.
    EXPECT_EQ(policy(), ActivationPolicy::accessory);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppDelegate] 状态栏菜单隐藏主窗口，Dock 图标临时隐藏")));

    // The 30 s run from here, when the app resigns active, and not from the hiding above.
    sim.activateApp(501);
    env.settle();
    env.advance(29.99);
    EXPECT_TRUE(delegate->mainWindowController());
    env.advance(0.01);
    // The controller goes along with its window, so the next show has to build both anew.
    EXPECT_FALSE(delegate->mainWindowController());
    EXPECT_FALSE(mainWindow());
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppDelegate] 后台延迟回收已隐藏的主窗口，释放视图树常驻内存")));

    // The next show makes a fresh window and brings the Dock icon back.
    ASSERT_TRUE(windowing().chooseStatusMenuItem(QStringLiteral("打开")));
    EXPECT_TRUE(mainWindowVisible());
    EXPECT_EQ(policy(), ActivationPolicy::regular);
}

TEST_F(AppDelegateTest, BecomingActiveWithinThirtySecondsKeepsTheHiddenWindow)
{
    sim.launchApp({.pid = 501, .bundleId = QStringLiteral("com.example.mail"), .name = QStringLiteral("Mail")});
    launch();
    env.settle();
    windowing().chooseStatusMenuItem(QStringLiteral("隐藏"));
    sim.activateApp(501);
    env.advance(20);
    // Comes 20 s into the wait, so the release is still pending when the app becomes active again.
    sim.activateSelf();
    // Brings the total to 40 s after the app resigned active; a release that had not been called
    // off would have run by now.
    env.advance(20);
    EXPECT_TRUE(delegate->mainWindowController());
    EXPECT_FALSE(env.hasLog(QStringLiteral("后台延迟回收")));
}

TEST_F(AppDelegateTest, StatusItemFollowsTheSettingAndKeepsWorkingCommands)
{
    // Stored before launch(), so the item must never appear at startup.
    defaults::set(QStringLiteral("app.showStatusBar"), platform::Value(false));
    launch();
    EXPECT_TRUE(windowing().statusItems().empty());
    // Without a status item there is no frame to give, so the answer is empty.
    EXPECT_FALSE(delegate->statusItemButtonScreenFrame());

    GeneralSection::setShowStatusBar(true);
    ASSERT_EQ(windowing().statusItems().size(), 1u);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppDelegate] 状态栏图标显隐变更 show=true")));
    const auto frame = delegate->statusItemButtonScreenFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->maxY(), 900); // in the menu bar of the primary screen
    // The item was made after startup, so its commands are tried once to show that they are
    // connected.
    windowing().chooseStatusMenuItem(QStringLiteral("隐藏"));
    EXPECT_FALSE(mainWindowVisible());
    windowing().chooseStatusMenuItem(QStringLiteral("打开"));
    EXPECT_TRUE(mainWindowVisible());

    GeneralSection::setShowStatusBar(false);
    EXPECT_TRUE(windowing().statusItems().empty());
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppDelegate] 状态栏图标显隐变更 show=false")));
    // A boxed value that is not a boolean counts as "show".
    notifications::defaultCenter().post(kShowStatusBarChanged, platform::Value(QStringLiteral("yes")));
    // The setting was last switched off, so the item comes back because of the posted value alone.
    EXPECT_EQ(windowing().statusItems().size(), 1u);
}

TEST_F(AppDelegateTest, StatusMenuHasItsCommandsAndKeyEquivalents)
{
    launch();
    // A copy of the items; the menu and the glyph below are references into it and need it to stay
    // alive.
    const auto items = windowing().statusItems();
    ASSERT_EQ(items.size(), 1u);
    const auto& menu = items.front().menu;
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(menu[0].title, QStringLiteral("打开"));
    EXPECT_EQ(menu[0].keyEquivalent, QString());
    EXPECT_EQ(menu[1].title, QStringLiteral("隐藏"));
    EXPECT_EQ(menu[1].keyEquivalent, QStringLiteral("h"));
    EXPECT_TRUE(menu[2].isSeparator);
    EXPECT_EQ(menu[3].title, QStringLiteral("退出"));
    EXPECT_EQ(menu[3].keyEquivalent, QStringLiteral("q"));
    EXPECT_EQ(items.front().toolTip, QStringLiteral("Velmor"));
    // Velmor's glyph: 18 points at twice the pixels, in one colour the tray draws as its own.
    const QImage& glyph = items.front().image;
    EXPECT_EQ(glyph.deviceIndependentSize(), QSizeF(18, 18));
    EXPECT_EQ(glyph.size(), QSize(36, 36));
    EXPECT_TRUE(items.front().isTemplate);
    // Counts the pixels that are more than half opaque. At 36 by 36 pixels the glyph has 1296, so
    // more than 324 of them must be covered; an empty or nearly empty image fails.
    int covered = 0;
    for (int y = 0; y < glyph.height(); ++y)
        for (int x = 0; x < glyph.width(); ++x) covered += qAlpha(glyph.pixel(x, y)) > 128;
    EXPECT_GT(covered, glyph.width() * glyph.height() / 4) << "the glyph is drawn";
}

// A click on the tray item itself opens the main window (its menu stays on the right button); so
// does starting Velmor again while it runs.
TEST_F(AppDelegateTest, AClickOnTheStatusItemOrASecondStartShowsTheMainWindow)
{
    // A login launch leaves the main window unshown, so only the click can have opened it.
    launch(true);
    ASSERT_FALSE(mainWindowVisible());
    ASSERT_TRUE(windowing().clickStatusItem());
    EXPECT_TRUE(mainWindowVisible());

    // Hidden again, or the second start would find the window already visible and prove nothing.
    windowing().chooseStatusMenuItem(QStringLiteral("隐藏"));
    ASSERT_FALSE(mainWindowVisible());
    delegate->showMainWindowForSecondStart();
    EXPECT_TRUE(mainWindowVisible());
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppDelegate] 再次启动，显示主窗口")));
}

// A language chosen while the item is shown reaches its menu at once; the commands keep working.
TEST_F(AppDelegateTest, StatusMenuFollowsALanguageChosenWhileItIsShown)
{
    // Installed before launch() so that the menu can be translated when the language changes.
    installShippedTranslations();
    launch();
    // Reads the menu anew at each call, with a dash for the separator, so that it shows the
    // present titles and not those of an earlier read.
    const auto titles = [&] {
        QStringList seen;
        const auto items = windowing().statusItems();
        for (const screens::MenuItem& item : items.front().menu) seen << (item.isSeparator ? "-" : item.title);
        return seen;
    };
    ASSERT_EQ(titles(), (QStringList{"打开", "隐藏", "-", "退出"}));
    const QJsonObject french = shippedTable("fr");
    const auto fr = [&](const char* source) { return french.value(QString::fromUtf8(source)).toString(); };
    // A source text missing from the table gives an empty string, and the comparison below could
    // then pass without any translation.
    ASSERT_FALSE(fr("打开").isEmpty());
    LocalizationObserver::setLanguage(AppLanguage::fr);
    EXPECT_EQ(titles(), (QStringList{fr("打开"), fr("隐藏"), "-", fr("退出")}));
    // Chosen by its French title: the renamed entry must still lead to the hide command.
    windowing().chooseStatusMenuItem(fr("隐藏"));
    EXPECT_FALSE(mainWindowVisible());
    LocalizationObserver::setLanguage(AppLanguage::zhHans);
    EXPECT_EQ(titles(), (QStringList{"打开", "隐藏", "-", "退出"}));
    // The language is shared by the whole process, so the test does not leave its own choice
    // behind.
    LocalizationObserver::setLanguage(AppLanguage::system);
}

TEST_F(AppDelegateTest, QuitConfirmationCancelsOnReturnAndQuitsOnlyThroughItsButton)
{
    launch();
    int terminated = 0;
    // Counts the requests to quit, so the test can go on after one.
    sim.setTerminateHandler([&] { ++terminated; });
    using Answer = sim::WindowingBackend::AlertAnswer;

    // An answer is queued before its menu command because the alert takes it while the command
    // runs.
    windowing().queueAlertAnswer({Answer::Kind::returnKey});
    windowing().chooseStatusMenuItem(QStringLiteral("退出"));
    EXPECT_EQ(terminated, 0);
    ASSERT_EQ(windowing().alertsShown().size(), 1u);
    const screens::AlertSpec& alert = windowing().alertsShown().front();
    EXPECT_EQ(alert.messageText, QStringLiteral("退出"));
    EXPECT_EQ(alert.informativeText, QStringLiteral("确定要退出 Velmor 吗？"));
    ASSERT_EQ(alert.buttons.size(), 2u);
    // The quit button has no key and the cancel button has Return, which is why the first answer
    // above must not quit.
    EXPECT_EQ(alert.buttons[0], (screens::AlertButton{QStringLiteral("退出"), QString()}));
    EXPECT_EQ(alert.buttons[1], (screens::AlertButton{QStringLiteral("取消"), QStringLiteral("\r")}));

    windowing().queueAlertAnswer({Answer::Kind::escapeKey});
    windowing().chooseStatusMenuItem(QStringLiteral("退出"));
    EXPECT_EQ(terminated, 0);

    // Index 0 is the quit button in the order checked above.
    windowing().queueAlertAnswer({Answer::Kind::button, 0});
    windowing().chooseStatusMenuItem(QStringLiteral("退出"));
    EXPECT_EQ(terminated, 1);
}

TEST_F(AppDelegateTest, ReopenShowsTheWindowOnlyWhenNoneIsVisible)
{
    launch();
    windowing().chooseStatusMenuItem(QStringLiteral("隐藏"));
    // With the window hidden, a reopen has to bring it back.
    windowing().reopen();
    env.settle();
    EXPECT_TRUE(mainWindowVisible());
    // Asked directly, this time with a window already visible.
    EXPECT_TRUE(delegate->applicationShouldHandleReopen(true));
    EXPECT_FALSE(delegate->applicationShouldTerminateAfterLastWindowClosed());
}

TEST_F(AppDelegateTest, StartupSchedulesThePrewarmsAndForwardsNewWindowsToTheSwitcher)
{
    // A login launch, which shows that the prewarms do not depend on the main window being shown.
    launch(true);
    AppWindowSwitcher& switcher = AppWindowSwitcher::shared();
    EXPECT_TRUE(switcher.prewarm().thumbnailPrewarmScheduled());
    EXPECT_TRUE(switcher.prewarm().uiPrewarmScheduled());
    const QString thumbnails = QStringLiteral("[AppWindowSwitcher] 启动预热");
    const QString panelView = QStringLiteral("[AppWindowSwitcher] 启动UI预热");
    // Compares the start of each line. The two prefixes differ before either ends, so one
    // prewarm's line cannot be taken for the other's.
    auto logged = [&](const QString& prefix) {
        const QStringList lines = env.logLines();
        return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(prefix); });
    };
    env.advance(2.999);
    EXPECT_FALSE(logged(thumbnails));
    env.advance(0.001);
    EXPECT_TRUE(logged(thumbnails));
    EXPECT_FALSE(logged(panelView));
    // The thumbnails are due at 3 s and the panel view by 4 s, so the two do not run at the same
    // moment.
    env.advance(1);
    EXPECT_TRUE(logged(panelView));

    std::vector<platform::ValueDict> forwarded;
    // Notes only the calls that reach prewarmNewWindow; other traced entries are ignored.
    const int token = addEntryTraceSink([&](const QString& name, const platform::ValueDict& args) {
        if (name == u"prewarmNewWindow") forwarded.push_back(args);
    });
    // Startup has to have set this callback; calling an empty std::function would throw.
    ASSERT_TRUE(AppWindowMonitor::shared().onWindowCreatedBackground);
    AppWindowMonitor::shared().onWindowCreatedBackground({workspace::RunningApplication(501, 1), 77});
    // The sink refers to the local vector and must be gone before that is destroyed. The
    // forwarding happens within the call above, so nothing is missed.
    removeEntryTraceSink(token);
    ASSERT_EQ(forwarded.size(), 1u);
    EXPECT_EQ(forwarded[0].at(QStringLiteral("pid")).asInt64(), 501);
    EXPECT_EQ(forwarded[0].at(QStringLiteral("wid")).asInt64(), 77);
}

} // namespace
} // namespace velmor::test
