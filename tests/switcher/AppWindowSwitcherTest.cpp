#include "services/EntryTrace.h"
#include "support/SimEnvironment.h"
#include "switcher/AppWindowSwitcher.h"

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

struct Entry {
    QString name;
    platform::ValueDict args;
    bool onMain = false;
};

class AppWindowSwitcherOutlineTest : public SimTest {
protected:
    AppWindowSwitcherOutlineTest()
    {
        token = addEntryTraceSink([this](const QString& name, const platform::ValueDict& args) {
            entries.push_back({name, args, dispatch::isMainThread()});
        });
    }
    ~AppWindowSwitcherOutlineTest() override { removeEntryTraceSink(token); }
    int token = 0;
    std::vector<Entry> entries;
};

TEST_F(AppWindowSwitcherOutlineTest, HotKeyEntryPointsHopToMainAndTrackThePhysicalKeys)
{
    AppWindowSwitcher& switcher = AppWindowSwitcher::shared();
    dispatch::queue(QStringLiteral("test.hotkeys")).async([&] {
        switcher.handleAppHotkeyPressed(QStringLiteral("com.apple.mail"), QStringLiteral("/Applications/Mail.app"), 18,
                                        0x100000);
    });
    env.settle();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].onMain);
    EXPECT_EQ(entries[0].name, QStringLiteral("handleAppHotkeyPressed"));
    EXPECT_EQ(entries[0].args.at(QStringLiteral("bundleID")).asString(), QStringLiteral("com.apple.mail"));
    EXPECT_EQ(entries[0].args.at(QStringLiteral("keyCode")).asInt64(), 18);
    EXPECT_EQ(entries[0].args.at(QStringLiteral("modifiers")).asInt64(), 0x100000);
    EXPECT_TRUE(switcher.isKeyPhysicallyDown(18));

    switcher.handleAllAppsHotkeyPressed(48, 0x100000);
    EXPECT_TRUE(switcher.isKeyPhysicallyDown(48));
    switcher.handleTriggerKeyUp(18);
    EXPECT_FALSE(switcher.isKeyPhysicallyDown(18));
    EXPECT_TRUE(switcher.isKeyPhysicallyDown(48));
    EXPECT_EQ(entries.back().name, QStringLiteral("handleTriggerKeyUp"));
}

TEST_F(AppWindowSwitcherOutlineTest, StartupPrewarmsAreScheduledOncePerProcess)
{
    AppWindowSwitcher& switcher = AppWindowSwitcher::shared();
    switcher.scheduleStartupThumbnailPrewarm();
    switcher.scheduleStartupThumbnailPrewarm();
    switcher.scheduleStartupUIPrewarm();
    switcher.scheduleStartupUIPrewarm();
    EXPECT_EQ(env.time.pendingTaskCount(), 2u);
    env.advance(3.999);
    EXPECT_TRUE(switcher.startupThumbnailPrewarmStarted());
    EXPECT_FALSE(switcher.startupUIPrewarmStarted());
    env.advance(0.001);
    EXPECT_TRUE(switcher.startupUIPrewarmStarted());
}

TEST_F(AppWindowSwitcherOutlineTest, NewWindowsArePrewarmedOnTheirOwnQueue)
{
    AppWindowSwitcher::shared().prewarmNewWindow({workspace::RunningApplication(501, 1), 42}, 501);
    EXPECT_EQ(AppWindowSwitcher::shared().newWindowPrewarmsRun(), 0);
    env.settle();
    EXPECT_EQ(AppWindowSwitcher::shared().newWindowPrewarmsRun(), 1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].args.at(QStringLiteral("wid")).asInt64(), 42);
}

} // namespace
} // namespace velmor::test
