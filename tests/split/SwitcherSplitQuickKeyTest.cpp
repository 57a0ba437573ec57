#include "split/SwitcherSplitQuickKey.h"

#include "platform/defaults/Defaults.h"
#include "support/SimEnvironment.h"

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

using events::kCommandFlag;
using events::kOptionFlag;
using events::kShiftFlag;

constexpr events::KeyCode kQuickF1 = 122, kQuickF2 = 120;

class SwitcherSplitQuickKeyTest : public SimTest {
protected:
    SwitcherSplitQuickKeyTest() { defaults::set(QStringLiteral("switcherSplitQuickKey.enabled"), platform::Value(true)); }
};

TEST_F(SwitcherSplitQuickKeyTest, AKeyMeansTheCaseWithTheMostHeldModifiersElseTheFirstWithoutAny)
{
    // left ⌘F1, right ⌘⌥F1, bottom ⇧F1: nothing answers to the bare key any more.
    save(kQuickF1, kCommandFlag, SwitcherSplitQuickKey::left);
    save(kQuickF1, kCommandFlag | kOptionFlag, SwitcherSplitQuickKey::right);
    save(kQuickF1, kShiftFlag, SwitcherSplitQuickKey::bottom);
    struct Case {
        const char* name;
        events::ModifierFlags held;
        std::optional<SplitLayoutKind> kind;
    };
    const Case cases[] = {
        {"⌘⌥: two flags beat one", kCommandFlag | kOptionFlag, SplitLayoutKind::right},
        {"⌘", kCommandFlag, SplitLayoutKind::left},
        {"⌘⇧: one flag each, the earlier case", kCommandFlag | kShiftFlag, SplitLayoutKind::left},
        {"bare", 0, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(matchingLayoutKind(kQuickF1, c.held), c.kind) << c.name;
    // The defaults of the untouched cases still answer whatever is held.
    EXPECT_EQ(matchingLayoutKind(101, kOptionFlag), SplitLayoutKind::maximize);
    defaults::remove(QStringLiteral("switcherSplitQuickKey.enabled"));
    EXPECT_EQ(matchingLayoutKind(101, 0), std::nullopt);
}

TEST_F(SwitcherSplitQuickKeyTest, SavingABindingAnotherCaseHoldsSendsThatCaseBackToItsDefault)
{
    save(kQuickF2, 0, SwitcherSplitQuickKey::top); // top on F2, which right holds by default
    EXPECT_EQ(keyCode(SwitcherSplitQuickKey::top), kQuickF2);
    EXPECT_EQ(matchingLayoutKind(kQuickF2, 0), SplitLayoutKind::right); // right comes first and still has F2

    save(kQuickF2, kCommandFlag | 0x1, SwitcherSplitQuickKey::right); // only the four modifiers are kept
    EXPECT_EQ(modifiers(SwitcherSplitQuickKey::right), kCommandFlag);
    save(kQuickF2, kCommandFlag, SwitcherSplitQuickKey::left);
    // right's stored keys went: it answers to its bare default F2 again.
    EXPECT_FALSE(defaults::exists(keyCodeDefaultsKey(SwitcherSplitQuickKey::right)));
    EXPECT_EQ(modifiers(SwitcherSplitQuickKey::right), 0u);
    EXPECT_EQ(matchingLayoutKind(kQuickF2, kCommandFlag), SplitLayoutKind::left);
    // top keeps its own bare F2: a different binding from left's.
    EXPECT_TRUE(defaults::exists(keyCodeDefaultsKey(SwitcherSplitQuickKey::top)));
}

TEST_F(SwitcherSplitQuickKeyTest, LabelsAndTitlesNameTheEffectiveBinding)
{
    EXPECT_EQ(keyLabel(SplitLayoutKind::left), QStringLiteral("F1"));
    EXPECT_EQ(keyLabel(SplitLayoutKind::maximize), QStringLiteral("F9"));
    save(kQuickF1, kCommandFlag | kOptionFlag, SwitcherSplitQuickKey::topRight);
    EXPECT_EQ(keyLabel(SplitLayoutKind::topRight), QStringLiteral("⌥⌘F1"));
    // A negative stored code means the default key; a stored code without modifiers keeps none.
    defaults::set(keyCodeDefaultsKey(SwitcherSplitQuickKey::bottom), platform::Value(-1));
    EXPECT_EQ(keyLabel(SplitLayoutKind::bottom), QStringLiteral("F4"));
    EXPECT_EQ(title(SwitcherSplitQuickKey::topLeft), QStringLiteral("左上四分"));
    EXPECT_EQ(title(SwitcherSplitQuickKey::maximize), QStringLiteral("全屏"));
}

} // namespace
} // namespace velmor::test
