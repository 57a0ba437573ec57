#include "switcher/SwitcherActionKey.h"

#include "platform/defaults/Defaults.h"
#include "support/SimEnvironment.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

using A = SwitcherActionKey;

class SwitcherActionKeyTest : public test::SimTest {};

TEST_F(SwitcherActionKeyTest, DefaultKeysInTheirMatchOrder)
{
    const std::pair<events::KeyCode, std::optional<A>> cases[] = {
        {0, A::batchAction}, {13, A::close}, {50, A::minimize}, {3, A::maximize}, {12, A::split},
        {4, A::hide},        {53, A::cancel}, {18, std::nullopt}, {48, std::nullopt},
    };
    for (const auto& [code, action] : cases) EXPECT_EQ(matchingActionIgnoringModifiers(code), action) << code;
}

TEST_F(SwitcherActionKeyTest, StoredBindingsReplaceTheDefaults)
{
    auto set = [](const char* key, platform::Value v) { defaults::set(QString::fromLatin1(key), v); };
    set("switcherAction.close.keyCode", platform::Value(-1)); // cleared: never matches
    set("switcherAction.hide.keyCode", platform::Value(13));  // W is now hide's
    set("switcherAction.minimize.keyCode", platform::Value(4)); // minimize before hide in the order
    EXPECT_EQ(matchingActionIgnoringModifiers(13), A::hide);
    EXPECT_EQ(matchingActionIgnoringModifiers(4), A::minimize);
    EXPECT_EQ(matchingActionIgnoringModifiers(50), std::nullopt);

    // The batch action bound to a modifier alone counts as key code 0; without a modifier it is cleared.
    set("switcherAction.batchAction.keyCode", platform::Value(-1));
    EXPECT_EQ(matchingActionIgnoringModifiers(0), std::nullopt);
    set("switcherAction.batchAction.modifiers", platform::Value(int64_t(events::kOptionFlag)));
    EXPECT_EQ(matchingActionIgnoringModifiers(0), A::batchAction);
    set("switcherAction.batchAction.modifiers", platform::Value(int64_t(events::kCapsLockFlag)));
    EXPECT_EQ(matchingActionIgnoringModifiers(0), std::nullopt);
}

TEST(SwitcherActionKeyRawTest, RawValuesRoundTrip)
{
    for (A a : {A::reverse, A::batchAction, A::close, A::minimize, A::maximize, A::split, A::hide, A::cancel})
        EXPECT_EQ(fromRaw<A>(rawValue(a)), a);
    EXPECT_EQ(fromRaw<A>(QStringLiteral("Close")), std::nullopt);
}

} // namespace
} // namespace velmor
