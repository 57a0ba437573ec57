/*
 * Launches apps from the switcher and checks when a launch starts, is ignored, fails or completes.
 * A bundle ID stays in the launching set from the press until the launch ends; while it is there
 * further presses are ignored, so every ending has to take it out. Once the app is opened, polls
 * look for a window to focus, and windows known to be dead do not count. The last test feeds the
 * poll handler directly with chosen windows.
 */
#include "WindowActionsTestWorld.h"
#include "switcher/FocusAndLaunch.h"

#include <QDir>

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

using ::testing::ElementsAre;

using LaunchTest = WindowActionsTest;

TEST_F(LaunchTest, ASecondPressDuringALaunchOpensNothing)
{
    switcher().focusAndLaunch().launchApplication(musicID, std::nullopt);
    // Comes before the clock or any queued work has moved, so the first launch is certainly still
    // under way.
    switcher().focusAndLaunch().launchApplication(musicID, std::nullopt);
    env.settle();
    EXPECT_EQ(sim.recorder().count(QStringLiteral("workspace"), QStringLiteral("openApplication")), 1);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 启动流程进行中，忽略重复触发: com.example.music")));
}

TEST_F(LaunchTest, AnUnknownAppOpensFromItsStoredPathOnlyWhenThePathExists)
{
    const QString stored = env.root.path() + QStringLiteral("/Stored/Other.app");
    // An empty directory will do: the stored path only has to exist.
    ASSERT_TRUE(QDir().mkpath(stored));
    switcher().focusAndLaunch().launchApplication(QStringLiteral("com.example.other"), stored);
    env.settle();
    const std::vector<sim::CallRecord> opens = sim.recorder().calls(QStringLiteral("workspace"), QStringLiteral("openApplication"));
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].arg(QStringLiteral("path")).asString(), stored);

    const QString missing = env.root.path() + QStringLiteral("/Stored/Gone.app");
    // Two ways to have no path: one that does not exist and none at all, which the log writes as
    // nil.
    switcher().focusAndLaunch().launchApplication(QStringLiteral("com.example.gone"), missing);
    switcher().focusAndLaunch().launchApplication(QStringLiteral("com.example.none"), std::nullopt);
    env.settle();
    // Still the one open from the first part; neither failed launch reached the workspace.
    EXPECT_EQ(sim.recorder().count(QStringLiteral("workspace"), QStringLiteral("openApplication")), 1);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 启动应用失败: 未找到应用路径 bundleID=com.example.gone appPath=") +
                           missing));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 启动应用失败: 未找到应用路径 bundleID=com.example.none appPath=nil")));
    // An ID left behind would make each later press look like a repeat.
    EXPECT_FALSE(switcher().focusAndLaunch().launchingBundleIDs().count(QStringLiteral("com.example.gone")));
    EXPECT_FALSE(switcher().focusAndLaunch().launchingBundleIDs().count(QStringLiteral("com.example.none")));
}

TEST_F(LaunchTest, AFailedOpenOrAnAppThatQuitsEndsTheLaunch)
{
    // The fault answers a single call, so the second press below opens normally. It also shows
    // that the failed launch released the ID.
    sim.faults().add({.service = QStringLiteral("workspace"), .call = QStringLiteral("openApplication"),
                      .answer = sim::FaultAnswer::ofStatus(-10810), .once = true});
    switcher().focusAndLaunch().launchApplication(musicID, std::nullopt);
    env.settle();
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 启动应用失败: The application could not be opened.")));
    // A press that opens nothing says so on screen.
    EXPECT_THAT(toasts, ElementsAre(QStringLiteral("应用启动失败")));
    EXPECT_FALSE(switcher().focusAndLaunch().launchingBundleIDs().count(musicID));

    switcher().focusAndLaunch().launchApplication(musicID, std::nullopt);
    env.settle();
    ASSERT_FALSE(workspace::runningApplications(musicID).empty());
    // The app quits while the launch still waits for a window; the next poll must end the launch
    // instead of waiting on.
    sim.terminateApp(workspace::runningApplications(musicID).front().processIdentifier());
    env.advance(0.5);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 启动后目标应用已退出: com.example.music")));
    EXPECT_FALSE(switcher().focusAndLaunch().launchingBundleIDs().count(musicID));
    EXPECT_EQ(eventsNamed(QStringLiteral("launchPoll")).back().text(QStringLiteral("outcome")), QStringLiteral("terminated"));
}

TEST_F(LaunchTest, APollPrefersTheFirstLiveCardWithAnElement)
{
    // Live but without an element. It stands before 101 in the list, so taking simply the first
    // live card would pick 301.
    AXWindowInfo bare = cardInfo(301, kMail, QStringLiteral("Surface"));
    AXWindowInfo withElement = card(101);
    AXWindowInfo dead = card(102);
    // The handler is called without a launch before it, so the ID is entered by hand; its removal
    // then shows that the poll ended the launch.
    switcher().focusAndLaunch().launchingBundleIDsForTesting().insert(mailID);
    switcher().focusAndLaunch().handleLaunchPollForTesting(app(kMail), mailID, 4, {dead, bare, withElement}, {102});
    EXPECT_FALSE(switcher().focusAndLaunch().launchingBundleIDs().count(mailID));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 启动完成，聚焦窗口 bundleID=com.example.mail windowID=101 attempt=4")));
    const Action poll = eventsNamed(QStringLiteral("launchPoll")).back();
    // Live windows keep the order of the list, with 102 left out because it is in the dead set.
    EXPECT_EQ(numbers(poll.fields.at(QStringLiteral("live"))), (std::vector<int64_t>{301, 101}));
    EXPECT_EQ(numbers(poll.fields.at(QStringLiteral("dead"))), (std::vector<int64_t>{102}));

    // Only residues: the poll waits, logging the dead set in order.
    switcher().focusAndLaunch().launchingBundleIDsForTesting().insert(mailID);
    // The list has 102 first, yet the log must read 101, 102: the dead IDs are sorted, which keeps
    // the line the same from run to run.
    switcher().focusAndLaunch().handleLaunchPollForTesting(app(kMail), mailID, 5, {dead, card(101)}, {102, 101});
    EXPECT_TRUE(env.hasLog(QStringLiteral("启动轮询返回窗全为 ordered-out 残留空壳，继续等真新窗 bundleID=com.example.mail "
                                          "attempt=5 dead=[101, 102]")));
    EXPECT_EQ(eventsNamed(QStringLiteral("launchPoll")).back().text(QStringLiteral("outcome")), QStringLiteral("wait"));
    // Waiting is not an ending, so the ID stays and a press in the meantime still counts as a
    // repeat.
    EXPECT_TRUE(switcher().focusAndLaunch().launchingBundleIDs().count(mailID));
}

} // namespace
} // namespace velmor::test
