/*
 * Checks three small value types of the switcher: the title and panel sizes parsed from raw
 * strings, the owner facts a window card carries, and the token that tells a current task from a
 * stale one. The size and token tests call their types directly, while the owner tests launch
 * simulated apps and let the environment settle before reading them. They pin down that parsing is
 * exact, that an owner is a snapshot which still works for a missing app, and that a bump outdates
 * the number before it.
 */
#include "actions/FocusModeTaskToken.h"
#include "model/WindowOwner.h"
#include "platform/workspace/Workspace.h"
#include "support/SimEnvironment.h"
#include "switcher/SwitcherPanelSize.h"
#include "switcher/SwitcherTitleSize.h"

#include <gtest/gtest.h>

namespace velmor::test {
namespace {

TEST(SwitcherSizesTest, RawValuesAreExactAndCaseSensitive)
{
    struct Case {
        const char* raw;
        std::optional<SwitcherTitleSize> title;
        std::optional<SwitcherPanelSize> panel;
    };
    // The two enums are parsed apart: "medium" is a title size but no panel size. "Medium" and "
    // large" match neither, so parsing neither folds case nor trims spaces.
    const Case cases[] = {
        {"small", SwitcherTitleSize::small, SwitcherPanelSize::small},
        {"medium", SwitcherTitleSize::medium, std::nullopt},
        {"large", SwitcherTitleSize::large, std::nullopt},
        {"Medium", std::nullopt, std::nullopt},
        {"Small", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {" large", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(fromRaw<SwitcherTitleSize>(QString::fromLatin1(c.raw)), c.title);
        EXPECT_EQ(fromRaw<SwitcherPanelSize>(QString::fromLatin1(c.raw)), c.panel);
        // The way back to text is checked for rows that parse as a title size; the one panel size
        // has its own check after the loop.
        if (c.title) {
            EXPECT_EQ(rawValue(*c.title), QString::fromLatin1(c.raw));
        }
    }
    EXPECT_EQ(rawValue(SwitcherPanelSize::small), QStringLiteral("small"));
}

class WindowOwnerTest : public SimTest {};

TEST_F(WindowOwnerTest, OwnerIsTheAppsFactsWhenTheCardIsBuilt)
{
    sim.launchApp({.pid = 501, .bundleId = QStringLiteral("com.example.mail"), .name = QStringLiteral("Mail"), .hidden = true});
    // No bundle identifier and an empty name: the owner must carry both over as they are, without
    // a substitute.
    sim.launchApp({.pid = 502, .bundleId = std::nullopt, .name = QString()});
    env.settle();

    const WindowOwner mail = WindowOwner::from(*workspace::runningApplication(501));
    EXPECT_EQ(mail.pid, 501);
    EXPECT_EQ(mail.bundleID, QStringLiteral("com.example.mail"));
    EXPECT_EQ(mail.appName, QStringLiteral("Mail"));
    EXPECT_TRUE(mail.isHidden);
    EXPECT_FALSE(mail.icon.has_value());

    // Fixed once built: unhiding the app later does not change the card's owner.
    sim.unhideApp(501);
    EXPECT_TRUE(mail.isHidden);

    const WindowOwner bare = WindowOwner::from(*workspace::runningApplication(502));
    EXPECT_EQ(bare.pid, 502);
    EXPECT_EQ(bare.bundleID, std::nullopt);
    EXPECT_EQ(bare.appName, QString());

    // An app that is gone has nothing to tell but its pid.
    const WindowOwner gone = WindowOwner::from(workspace::RunningApplication(777, 99));
    EXPECT_EQ(gone.pid, 777);
    EXPECT_EQ(gone.bundleID, std::nullopt);
    EXPECT_EQ(gone.appName, QString());
    EXPECT_FALSE(gone.isHidden);
}

TEST(FocusModeTaskTokenTest, EveryBumpMakesEarlierGenerationsStale)
{
    FocusModeTaskToken token;
    // The starting number is read rather than assumed. If it were 4, the bump would return 5,
    // after which 4 is stale and 5 is current.
    const int started = token.generation();
    EXPECT_TRUE(token.isCurrent(started));
    EXPECT_EQ(token.bumpGeneration(), started + 1);
    EXPECT_FALSE(token.isCurrent(started));
    EXPECT_TRUE(token.isCurrent(started + 1));
}

} // namespace
} // namespace velmor::test
