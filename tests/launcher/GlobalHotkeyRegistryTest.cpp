/*
 * Exercises the hot-key registry against a simulated system: who may hold a combination, and which
 * press and release callbacks its owner gets. A registration is checked against the registry's own
 * entries first and only then offered to the system. Events come in through one handler, which
 * passes them to the owner's callback on the next main-queue turn, so the tests settle before they
 * look at the calls. While suspended, entries stay reserved but are withdrawn from the system
 * until the last matching resume.
 */
#include "launcher/GlobalHotkeyRegistry.h"

#include "platform/events/Events.h"
#include "platform/sim/EventsBackend.h"
#include "platform/system/FourCharCode.h"
#include "support/SimEnvironment.h"

#include <gmock/gmock.h>

namespace velmor {
namespace {

using namespace events;
using ::testing::ElementsAre;

// Registration takes Carbon's modifier bits (256 for command, 2048 for option), while key presses
// and isRegistered take event flags such as kCommandFlag. Mixing the two up would compile and
// match the wrong keys.
constexpr uint32_t kCmd = kCarbonCmdKey;
constexpr uint32_t kOpt = kCarbonOptionKey;

class GlobalHotkeyRegistryTest : public test::SimTest {
protected:
    void SetUp() override
    {
        sim.addDisplay().addSpace();
        env.settle();
    }
    GlobalHotkeyRegistry& registry = GlobalHotkeyRegistry::shared();
    // The callback's name with true for a press and false for a release, in order of arrival.
    std::vector<std::pair<QString, bool>> calls;

    GlobalHotkeyRegistry::Callback recording(const QString& name)
    {
        return [this, name](bool pressed) { calls.emplace_back(name, pressed); };
    }
    // The owner doubles as the callback's name, so a recorded call shows whose registration was
    // reached. Without a gate, presses go through.
    std::optional<GlobalHotkeyRegistry::Token> add(KeyCode key, uint32_t mods, const QString& owner,
                                                   GlobalHotkeyRegistry::Gate gate = {})
    {
        return registry.registerHotkey(key, mods, owner, std::move(gate), recording(owner));
    }
    void press(KeyChord chord)
    {
        sim.events().pressKey(chord);
        env.settle();
    }
};

TEST_F(GlobalHotkeyRegistryTest, InstallsItsHandlerOnceAtCreation)
{
    EXPECT_TRUE(sim.events().hasHotKeyHandler());
    EXPECT_TRUE(env.hasLog(QStringLiteral("[GlobalHotkeyRegistry] 处理器安装 status=0")));
    // The first identifier has not been used yet, so later tests can count registrations from 1.
    EXPECT_EQ(registry.nextID(), 1u);
    EXPECT_EQ(registry.suspendCount(), 0);
}

TEST_F(GlobalHotkeyRegistryTest, ARegisteredKeyCallsBackOnTheNextTurnWithPressAndRelease)
{
    ASSERT_TRUE(add(key::k1, kCmd, QStringLiteral("app.com.apple.mail")));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[GlobalHotkeyRegistry] 注册成功 owner=app.com.apple.mail keyCode=18 mods=256")));
    sim.events().pressModifiers(kCommandFlag);
    sim.events().keyDown(key::k1);
    EXPECT_TRUE(calls.empty()); // not inside the handler: on the next main-queue turn
    env.settle();
    sim.events().keyUp(key::k1);
    env.settle();
    EXPECT_THAT(calls, ElementsAre(std::pair{QStringLiteral("app.com.apple.mail"), true},
                                   std::pair{QStringLiteral("app.com.apple.mail"), false}));
}

TEST_F(GlobalHotkeyRegistryTest, ATakenCombinationIsRefusedNamingItsOwnerWithoutUsingAnIdentifier)
{
    // ⌘A takes identifier 1, leaving 2 as the next. Both refusals leave it there, since they are
    // decided before an identifier is used up.
    ASSERT_TRUE(add(key::kA, kCmd, QStringLiteral("first")));
    EXPECT_FALSE(add(key::kA, kCmd, QStringLiteral("second")));
    EXPECT_FALSE(add(key::kA, kCmd, QStringLiteral("first"))); // the owner plays no part
    EXPECT_TRUE(env.hasLog(QStringLiteral("[GlobalHotkeyRegistry] 注册拒绝 owner=second keyCode=0 mods=256 冲突方=first")));
    EXPECT_EQ(registry.nextID(), 2u);
    // The same key with another modifier is another combination, so it is accepted.
    EXPECT_TRUE(add(key::kA, kOpt, QStringLiteral("second")));
    EXPECT_EQ(registry.nextID(), 3u);
}

TEST_F(GlobalHotkeyRegistryTest, ACombinationAnotherAppHoldsIsRefusedByTheSystemAndUsesAnIdentifier)
{
    sim.events().addForeignHotKey(700, key::kSpace, kCommandFlag);
    EXPECT_FALSE(add(key::kSpace, kCmd, QStringLiteral("app.x")));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[GlobalHotkeyRegistry] Carbon 注册失败 owner=app.x keyCode=49 mods=256 status=-9878")));
    // The registry has no conflict of its own, so it uses identifier 1 to ask the system. The
    // refusal leaves no entry behind, but the number is not given out again.
    EXPECT_EQ(registry.nextID(), 2u);
    EXPECT_TRUE(registry.entries().empty());
}

TEST_F(GlobalHotkeyRegistryTest, SuspensionIsACountedPairAndParkedKeysComeBackAtTheLastResume)
{
    ASSERT_TRUE(add(key::k1, kCmd, QStringLiteral("one")));
    registry.suspendAll();
    EXPECT_TRUE(env.hasLog(QStringLiteral("[GlobalHotkeyRegistry] 已暂停全部热键 count=1")));
    // Registered while suspended: a token at once, no system call until the resume.
    const auto whileSuspended = add(key::k2, kCmd, QStringLiteral("two"));
    ASSERT_TRUE(whileSuspended);
    // The first key was withdrawn from the system and the second was never offered to it.
    EXPECT_TRUE(sim.events().hotKeys().empty());
    registry.suspendAll();
    // Two suspensions and one resume leave the count at 1, so both keys stay silent.
    registry.resumeAll();
    press({key::k1, kCommandFlag});
    press({key::k2, kCommandFlag});
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(registry.isRegistered(key::k2, kCommandFlag, std::nullopt)); // parked keys stay reserved

    registry.resumeAll();
    EXPECT_TRUE(env.hasLog(QStringLiteral("[GlobalHotkeyRegistry] 已恢复全部热键")));
    press({key::k1, kCommandFlag});
    press({key::k2, kCommandFlag});
    // Two keys with a press and a release each.
    EXPECT_EQ(calls.size(), 4u);

    // One resume too many stops at zero; a negative count would let the next suspension go by
    // without effect.
    registry.resumeAll();
    EXPECT_EQ(registry.suspendCount(), 0);
}

TEST_F(GlobalHotkeyRegistryTest, AKeyTheSystemRefusesAtResumeStaysParked)
{
    ASSERT_TRUE(add(key::kK, kOpt, QStringLiteral("k")));
    registry.suspendAll();
    // Another app takes ⌥K while it is withdrawn, so the system turns the registry down on the way
    // back.
    sim.events().addForeignHotKey(700, key::kK, kOptionFlag);
    registry.resumeAll();
    EXPECT_TRUE(env.hasLog(QStringLiteral("[GlobalHotkeyRegistry] Carbon 注册失败 owner=k keyCode=40 mods=2048 status=-9878")));
    // The entry is kept without a system reference, and its combination still counts as taken.
    EXPECT_FALSE(registry.entries().at(1).hotKeyRef);
    EXPECT_TRUE(registry.isRegistered(key::kK, kOptionFlag, std::nullopt));
}

TEST_F(GlobalHotkeyRegistryTest, UnregisteringReleasesTheKeyAndIgnoresUnknownTokens)
{
    const auto token = add(key::k1, kCmd, QStringLiteral("one"));
    registry.unregister(token);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[GlobalHotkeyRegistry] 注销 owner=one")));
    EXPECT_TRUE(sim.events().hotKeys().empty());
    // Emptied so that silence can be checked: a token that is already gone and no token at all
    // must both do nothing and log nothing.
    env.log.clear();
    registry.unregister(token);
    registry.unregister(std::nullopt);
    EXPECT_TRUE(env.logLines().isEmpty());
    EXPECT_TRUE(add(key::k1, kCmd, QStringLiteral("again")));
}

// The system loses the release of a key whose registration went away while it was held; each
// way of taking a registration away must still end the press, once, at the callback that got it.
TEST_F(GlobalHotkeyRegistryTest, AKeyHeldWhileItsRegistrationGoesAwayIsReleasedOnce)
{
    using Token = std::optional<GlobalHotkeyRegistry::Token>;
    struct Case {
        const char* what;
        // Run between the key's press and its real release.
        std::function<void(GlobalHotkeyRegistry&, Token)> dropWhileHeld;
    };
    const Case cases[] = {
        {"unregister", [](GlobalHotkeyRegistry& r, Token token) { r.unregister(token); }},
        {"re-register under another owner",
         [](GlobalHotkeyRegistry& r, Token token) {
             // The new owner takes the same ⌘2 while the key is still down. The release must go to
             // "held", which saw the press, and not to the new entry.
             r.unregister(token);
             r.registerHotkey(key::k2, kCmd, QStringLiteral("next"), {}, {});
         }},
        {"suspend and resume",
         [](GlobalHotkeyRegistry& r, Token) {
             r.suspendAll();
             r.resumeAll();
         }},
        {"suspend", [](GlobalHotkeyRegistry& r, Token) { r.suspendAll(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        env.log.clear();
        const auto token = add(key::k2, kCmd, QStringLiteral("held"));
        ASSERT_TRUE(token);
        sim.events().pressModifiers(kCommandFlag);
        sim.events().keyDown(key::k2);
        // The press has to be delivered first, since a release is owed only for a press.
        env.settle();
        c.dropWhileHeld(registry, token);
        env.settle();
        EXPECT_THAT(calls, ElementsAre(std::pair{QStringLiteral("held"), true}, std::pair{QStringLiteral("held"), false}))
            << "released when the registration went";
        EXPECT_TRUE(env.hasLog(QStringLiteral("[GlobalHotkeyRegistry] 按住时注销，补发松开 owner=held keyCode=19 mods=256")));
        // The physical key-up comes after the press has already been ended, so it must not produce
        // a second release.
        sim.events().keyUp(key::k2);
        sim.events().releaseModifiers(kCommandFlag);
        env.settle();
        EXPECT_EQ(calls.size(), 2u) << "the real release adds nothing";

        while (registry.suspendCount() > 0) registry.resumeAll();
        while (!registry.entries().empty()) registry.unregister(registry.entries().begin()->second.token);
        // The two loops above undo what the row left behind, a suspension or another owner's
        // entry. ⌘2 would otherwise be refused to the next row.
        env.settle();
    }
}

TEST_F(GlobalHotkeyRegistryTest, AReleasedKeyOrOneNeverPressedGetsNoExtraRelease)
{
    ASSERT_TRUE(add(key::k1, kCmd, QStringLiteral("one")));
    const auto two = add(key::k2, kCmd, QStringLiteral("two"));
    // The first key is pressed and released in full, the second is never touched, so neither has
    // an open press when its registration is withdrawn.
    press({key::k1, kCommandFlag});
    registry.suspendAll();
    registry.resumeAll();
    registry.unregister(two);
    env.settle();
    EXPECT_THAT(calls, ElementsAre(std::pair{QStringLiteral("one"), true}, std::pair{QStringLiteral("one"), false}));
    EXPECT_FALSE(env.hasLog(QStringLiteral("补发松开")));
}

TEST_F(GlobalHotkeyRegistryTest, TheConflictQueryComparesTheFourModifiersAndSkipsTheIgnoredOwner)
{
    ASSERT_TRUE(add(key::kA, kCmd, QStringLiteral("app.a")));  // ⌘A: key code 0 with a modifier is a real key
    ASSERT_TRUE(add(key::kF, kOpt, QStringLiteral("app.f")));
    struct Case {
        KeyCode key;
        ModifierFlags flags;
        // The owner to leave out, so that a caller can ask about a combination without meeting its
        // own entry.
        std::optional<QString> ignoring;
        bool expected;
    };
    // Command, option, control and shift are compared exactly, so adding shift to ⌘A makes it
    // free. Caps lock, function and numeric pad are left out of the comparison, so ⌘A with all
    // three still conflicts. Ignoring an owner helps only if that owner holds the key.
    const std::vector<Case> cases = {
        {key::kA, kCommandFlag, std::nullopt, true},
        {key::kA, kCommandFlag | kCapsLockFlag | kFunctionFlag | kNumericPadFlag, std::nullopt, true},
        {key::kA, kCommandFlag, QStringLiteral("app.a"), false},
        {key::kA, kCommandFlag, QStringLiteral("app.f"), true},
        {key::kA, kCommandFlag | kShiftFlag, std::nullopt, false},
        {key::kA, 0, std::nullopt, false},
        {key::kF, kOptionFlag, std::nullopt, true},
        {key::kF, kCommandFlag, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " 0x" << std::hex << c.flags);
        EXPECT_EQ(registry.isRegistered(c.key, c.flags, c.ignoring), c.expected);
    }
}

TEST_F(GlobalHotkeyRegistryTest, TheGateSwallowsPressesButNeverReleases)
{
    ASSERT_TRUE(add(key::k1, kCmd, QStringLiteral("gated"), [] { return false; }));
    // The gate says no, so the press is dropped and logged, yet the release still arrives. A gate
    // that closes while a key is held therefore cannot leave the press open.
    press({key::k1, kCommandFlag});
    EXPECT_THAT(calls, ElementsAre(std::pair{QStringLiteral("gated"), false}));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[GlobalHotkeyRegistry] 门控拦截 owner=gated")));
}

TEST_F(GlobalHotkeyRegistryTest, EventsThatAreNotOursAreDeclinedSoTheyTravelOn)
{
    const auto token = add(key::k1, kCmd, QStringLiteral("one"));
    auto& input = sim.events();
    // Three events the registry must not claim: one with a foreign signature, one with an
    // identifier it never gave out, and one whose identifier cannot be read, where the read error
    // itself is returned.
    EXPECT_EQ(input.sendHotKeyEvent({kEventHotKeyPressed, {system::fourCharCode("XXXX"), token->id}}), eventNotHandledErr);
    EXPECT_EQ(input.sendHotKeyEvent({kEventHotKeyPressed, {GlobalHotkeyRegistry::kSignature, 99}}), eventNotHandledErr);
    EXPECT_EQ(input.sendHotKeyEvent({kEventHotKeyPressed, {}, eventParameterNotFoundErr}), eventParameterNotFoundErr);
    env.settle();
    EXPECT_TRUE(calls.empty());

    // The entry as it was when the event came: an unregistration before the next turn does not stop it.
    EXPECT_EQ(input.sendHotKeyEvent({kEventHotKeyReleased, {GlobalHotkeyRegistry::kSignature, token->id}}), noErr);
    // No press came before, so unregistering owes no release of its own. The single call below is
    // the event sent just before.
    registry.unregister(token);
    env.settle();
    EXPECT_THAT(calls, ElementsAre(std::pair{QStringLiteral("one"), false}));
    // The same identifier that was accepted a moment ago is unknown once its entry is gone.
    EXPECT_EQ(input.sendHotKeyEvent({kEventHotKeyPressed, {GlobalHotkeyRegistry::kSignature, token->id}}), eventNotHandledErr);
}

} // namespace
} // namespace velmor
