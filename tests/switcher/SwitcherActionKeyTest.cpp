/*
 * Checks how each switcher action's key binding is read from defaults, matched against a key
 * press, saved and shown to the user. The tests write raw entries with store() and then call the
 * free functions under test, so hand-edited and out-of-range values are reached as well as those
 * save() writes. Defaults are the shared state: store() adds to what is already there, and the
 * table tests call clearActionKeys() before each row so that no row sees the previous one's
 * entries. The later tests build on their own earlier steps, so the order of their statements
 * matters.
 */
#include "switcher/SwitcherActionKey.h"
#include "support/KeyNames.h"

#include "platform/defaults/Defaults.h"
#include "services/LocalizationObserver.h"
#include "support/ShippedTranslations.h"
#include "support/SimEnvironment.h"

#include <gtest/gtest.h>

#include <ostream>

namespace velmor {

// GoogleTest finds this printer by argument-dependent lookup, so it stands in the enum's own
// namespace and outside the unnamed one. A failed comparison then names the action by its raw
// value.
void PrintTo(SwitcherActionKey action, std::ostream* os) { *os << rawValue(action).toStdString(); }

namespace {

using A = SwitcherActionKey;
using events::KeyCode;
using events::ModifierFlags;
using platform::Value;

using test::kShift;
constexpr ModifierFlags kControl = events::kControlFlag, kOption = events::kOptionFlag,
                        kCommand = events::kCommandFlag;

// One stored entry: "<action>.keyCode" or "<action>.modifiers" (the prefix is added), none: removed.
struct Entry {
    const char* key;
    std::optional<int64_t> value;
};

// Entries are applied in order and keys not listed keep their state, so a second call in one test
// changes the stored bindings instead of starting afresh.
void store(const std::vector<Entry>& entries)
{
    for (const Entry& e : entries) {
        const QString key = QStringLiteral("switcherAction.") + QLatin1String(e.key);
        if (e.value) defaults::set(key, Value(*e.value));
        else defaults::remove(key);
    }
}

// Every action back to its default (no entries).
void clearActionKeys()
{
    // Both entries have to go: a leftover modifiers entry would still apply to the default key, as
    // the close row that stores only modifiers shows.
    for (A a : allSwitcherActionKeys()) {
        defaults::remove(keyCodeDefaultsKey(a));
        defaults::remove(modifiersDefaultsKey(a));
    }
}

class SwitcherActionKeyTest : public test::SimTest {};

// Every getter over the stored states an action can be in.
TEST_F(SwitcherActionKeyTest, GettersReadEveryStoredState)
{
    struct Case {
        const char* name;
        A action;
        std::vector<Entry> stored;
        // Signed and wider than a key code, because the getter hands back negative values as
        // stored (-7 stays -7), while a code above 65535 reads as -1.
        int64_t keyCode;
        ModifierFlags modifiers;
        // Empty in every row whose expected key code is negative; key 0 is a real key, so zero
        // cannot stand for no key.
        std::optional<KeyCode> recorded;
        QString display;
        // Defaults to false so that just the batch action's row with a real modifier has to set
        // it.
        bool modifierOnly = false;
    };
    // The rows cover defaults, full and partial bindings, cleared keys, values no recorder would
    // store and the special forms of batchAction and reverse. For example, caps lock, function and
    // command stored with key 13 are masked to command and show as ⌘W. A stored 65536 + 13 reads
    // as -1, and its shift entry is dropped with it. For batchAction, -1 with option reads as
    // plain key 0, while -1 with caps lock alone counts as cleared, since masking leaves no
    // modifier.
    const Case cases[] = {
        {"default close", A::close, {}, 13, 0, 13, "W"},
        {"default batchAction", A::batchAction, {}, 0, 0, 0, "A"},
        {"default minimize", A::minimize, {}, 50, 0, 50, "`"},
        {"default cancel", A::cancel, {}, 53, 0, 53, "Escape"},
        {"default reverse", A::reverse, {}, -1, kShift, std::nullopt, "⇧"},
        {"default key with a modifiers entry", A::close, {{"close.modifiers", int64_t(kShift)}}, 13, kShift, 13, "⇧W"},
        {"bound", A::close, {{"close.keyCode", 13}, {"close.modifiers", int64_t(kShift)}}, 13, kShift, 13, "⇧W"},
        {"bound without modifiers entry", A::hide, {{"hide.keyCode", 13}}, 13, 0, 13, "W"},
        {"bound, odd bits masked away", A::close,
         {{"close.keyCode", 13}, {"close.modifiers", int64_t(events::kCapsLockFlag | events::kFunctionFlag | kCommand)}},
         13, kCommand, 13, "⌘W"},
        {"bound to the largest key code", A::split, {{"split.keyCode", 65535}}, 65535, 0, 65535, "Key 65535"},
        {"cleared", A::close, {{"close.keyCode", -1}}, -1, 0, std::nullopt, ""},
        {"cleared, stale modifiers entry", A::close, {{"close.keyCode", -1}, {"close.modifiers", int64_t(kShift)}}, -1, 0,
         std::nullopt, ""},
        {"cleared below -1", A::hide, {{"hide.keyCode", -7}}, -7, 0, std::nullopt, ""},
        {"hand-edited code above 65535", A::close, {{"close.keyCode", 65536 + 13}, {"close.modifiers", int64_t(kShift)}},
         -1, 0, std::nullopt, ""},
        {"batch modifier-only", A::batchAction, {{"batchAction.keyCode", -1}, {"batchAction.modifiers", int64_t(kOption)}},
         0, 0, 0, "A", true},
        {"batch -1 with a caps lock only", A::batchAction,
         {{"batchAction.keyCode", -1}, {"batchAction.modifiers", int64_t(events::kCapsLockFlag)}}, -1, 0, std::nullopt, ""},
        {"batch -1 without modifiers", A::batchAction, {{"batchAction.keyCode", -1}}, -1, 0, std::nullopt, ""},
        {"close -1 with modifiers is no modifier-only", A::close,
         {{"close.keyCode", -1}, {"close.modifiers", int64_t(kOption)}}, -1, 0, std::nullopt, ""},
        {"reverse stored 0", A::reverse, {{"reverse.modifiers", 0}}, -1, 0, std::nullopt, ""},
        {"reverse stored option", A::reverse, {{"reverse.modifiers", int64_t(kOption)}}, -1, kOption, std::nullopt, "⌥"},
        {"reverse shows its first modifier", A::reverse,
         {{"reverse.modifiers", int64_t(kShift | kCommand | kOption)}}, -1, kShift | kCommand | kOption, std::nullopt, "⌥"},
        {"reverse ignores a stored key code", A::reverse, {{"reverse.keyCode", 5}}, -1, kShift, std::nullopt, "⇧"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows work on the same defaults, so an entry left by the row before would change this
        // one's result.
        clearActionKeys();
        store(c.stored);
        EXPECT_EQ(keyCode(c.action), c.keyCode);
        EXPECT_EQ(modifiers(c.action), c.modifiers);
        EXPECT_EQ(recordedKeyCode(c.action), c.recorded);
        EXPECT_EQ(displayText(c.action), c.display);
        EXPECT_EQ(isModifierOnlyBinding(c.action), c.modifierOnly);
        // The reserved list has to agree with the display text: each non-empty text is in it,
        // except that of reverse, which binds modifiers and reserves no key. A cleared action has
        // an empty text, which must not appear as a list item.
        const bool reserved = reservedKeyDisplayTexts().contains(c.display);
        EXPECT_EQ(reserved, c.action != A::reverse && !c.display.isEmpty());
    }
}

TEST_F(SwitcherActionKeyTest, DefaultsKeysAndReservedTexts)
{
    EXPECT_EQ(keyCodeDefaultsKey(A::batchAction), QStringLiteral("switcherAction.batchAction.keyCode"));
    EXPECT_EQ(modifiersDefaultsKey(A::reverse), QStringLiteral("switcherAction.reverse.modifiers"));
    // The texts follow the order of the actions, so this comparison also fixes that order.
    EXPECT_EQ(reservedKeyDisplayTexts(), (QStringList{"A", "W", "`", "F", "Q", "H", "Escape"}));

    // Three changes at once: split is cleared and loses its Q, hide's 70000 is out of range and
    // loses its H, and close keeps its default key but gains shift. Close's text changes in place,
    // so the order of the rest is kept.
    store({{"split.keyCode", -1}, {"close.modifiers", int64_t(kShift)}, {"hide.keyCode", 70000}});
    EXPECT_EQ(reservedKeyDisplayTexts(), (QStringList{"A", "⇧W", "`", "F", "Escape"}));
}

TEST_F(SwitcherActionKeyTest, MatchingPicksTheMostSpecificHeldBinding)
{
    // One key press: the key, the modifiers held with it and the action it should find, or none.
    struct Probe {
        KeyCode key;
        ModifierFlags held;
        std::optional<A> expected;
    };
    struct Case {
        const char* name;
        std::vector<Entry> stored;
        std::vector<Probe> probes;
    };
    // A binding fits when all its modifiers are held, and extra held ones do no harm. Among those
    // that fit, the one with more modifiers wins, and a tie goes to the earlier action. With
    // minimize on shift-option and maximize on shift, both on key 17, holding both modifiers gives
    // minimize (two against one), shift alone gives maximize, and option alone fits neither. The
    // probe with key 65535 guards reverse's -1, which would become that number if cut to sixteen
    // bits.
    const Case cases[] = {
        {"defaults",
         {},
         {{13, 0, A::close}, {13, kShift, A::close}, {53, 0, A::cancel}, {0, 0, A::batchAction}, {18, 0, std::nullopt},
          {56, kShift, std::nullopt}}},
        {"close on shift-W", {{"close.keyCode", 13}, {"close.modifiers", int64_t(kShift)}},
         {{13, kShift, A::close}, {13, 0, std::nullopt}, {13, kShift | kCommand, A::close}}},
        {"hide on shift-W next to a plain close",
         {{"hide.keyCode", 13}, {"hide.modifiers", int64_t(kShift)}},
         {{13, kShift, A::hide}, {13, kOption, A::close}, {13, 0, A::close}}},
        {"shift and shift-option on one key",
         {{"minimize.keyCode", 17}, {"minimize.modifiers", int64_t(kShift | kOption)},
          {"maximize.keyCode", 17}, {"maximize.modifiers", int64_t(kShift)}},
         {{17, kShift | kOption, A::minimize}, {17, kShift, A::maximize}, {17, kOption, std::nullopt}}},
        {"shift and option tie: the earlier case wins",
         {{"split.keyCode", 17}, {"split.modifiers", int64_t(kShift)},
          {"hide.keyCode", 17}, {"hide.modifiers", int64_t(kOption)}},
         {{17, kShift | kOption, A::split}, {17, kOption | kControl, A::hide}}},
        {"two plain bindings: the earlier case", {{"hide.keyCode", 13}}, {{13, kControl, A::close}}},
        {"batch modifier-only reads as A", {{"batchAction.keyCode", -1}, {"batchAction.modifiers", int64_t(kOption)}},
         {{0, 0, A::batchAction}, {0, kOption, A::batchAction}}},
        {"cleared and out-of-range keys never match", {{"close.keyCode", -1}, {"cancel.keyCode", 65536 + 53}},
         {{13, 0, std::nullopt}, {53, 0, std::nullopt}, {static_cast<KeyCode>(53), kShift, std::nullopt}}},
        {"reverse on a key code is never matched", {{"reverse.keyCode", 17}, {"reverse.modifiers", int64_t(kShift)}},
         {{17, kShift, std::nullopt}, {65535, kShift, std::nullopt}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearActionKeys();
        store(c.stored);
        for (const Probe& p : c.probes) {
            // The key is streamed before the switch to hexadecimal, so it prints in decimal as in
            // the table and just the modifier bits print in hex.
            SCOPED_TRACE(testing::Message() << "key " << p.key << " held 0x" << std::hex << p.held);
            EXPECT_EQ(matchingAction(p.key, p.held), p.expected);
        }
    }
}

TEST_F(SwitcherActionKeyTest, MatchingIgnoringModifiersTakesTheFirstActionOnTheKey)
{
    // Close stays on its default key 13 but now wants shift and command, and hide moves onto the
    // same key. Close is still found first, because its modifiers are not looked at and it comes
    // before hide.
    store({{"close.modifiers", int64_t(kShift | kCommand)}, {"hide.keyCode", 13}, {"split.keyCode", -1}});
    EXPECT_EQ(matchingActionIgnoringModifiers(13), A::close);
    EXPECT_EQ(matchingActionIgnoringModifiers(12), std::nullopt); // split cleared
    EXPECT_EQ(matchingActionIgnoringModifiers(4), std::nullopt);  // hide moved away
    EXPECT_EQ(matchingActionIgnoringModifiers(53), A::cancel);
    // Added to the entries above, this takes close off key 13 and leaves hide as the first action
    // there.
    store({{"close.keyCode", 65536 + 13}});
    EXPECT_EQ(matchingActionIgnoringModifiers(13), A::hide); // 65549 is never cut to 13
}

TEST_F(SwitcherActionKeyTest, SavingClearsOnlyTheExactSameBinding)
{
    // Minimize takes plain W from close's default: close is cleared, its modifiers entry removed.
    store({{"close.modifiers", 0}});
    save(13, 0, A::minimize);
    // Stored as -1 and not removed, because without an entry close would fall back to its default
    // key 13 and clash with minimize again.
    EXPECT_EQ(defaults::integer(keyCodeDefaultsKey(A::close)), -1);
    EXPECT_FALSE(defaults::exists(modifiersDefaultsKey(A::close)));
    EXPECT_EQ(displayText(A::close), QString());
    EXPECT_EQ(matchingAction(13, 0), A::minimize);
    EXPECT_EQ(defaults::integer(keyCodeDefaultsKey(A::minimize)), 13);
    EXPECT_EQ(defaults::integer(modifiersDefaultsKey(A::minimize)), 0);

    // Different modifiers do not conflict; stored modifiers are the four bits only.
    save(13, kShift | events::kCapsLockFlag | events::kFunctionFlag, A::hide);
    EXPECT_EQ(defaults::integer(modifiersDefaultsKey(A::hide)), int64_t(kShift));
    EXPECT_EQ(keyCode(A::minimize), 13);
    // Minimize on plain W and hide on shift-W now share key 13; shift held finds the more specific
    // hide, and option held falls back to minimize.
    EXPECT_EQ(matchingAction(13, kShift), A::hide);
    EXPECT_EQ(matchingAction(13, kOption), A::minimize);

    // The batch action's modifier-only form reads as plain A, and conflicts as such.
    store({{"batchAction.keyCode", -1}, {"batchAction.modifiers", int64_t(kOption)}});
    // The batch action's stored option plays no part in its reading as key 0 without modifiers, so
    // this save is an exact clash and clears it.
    save(0, 0, A::split);
    EXPECT_EQ(defaults::integer(keyCodeDefaultsKey(A::batchAction)), -1);
    EXPECT_FALSE(defaults::exists(modifiersDefaultsKey(A::batchAction)));
    EXPECT_EQ(matchingAction(0, 0), A::split);

    // Reverse keeps modifiers only and clears nobody, even an action on "key 0".
    save(0, kControl | events::kFunctionFlag, A::reverse);
    // The key passed to save() is dropped for reverse and -1 stored in its place, which is why
    // split, bound to key 0 just above, keeps its binding.
    EXPECT_EQ(defaults::integer(keyCodeDefaultsKey(A::reverse)), -1);
    EXPECT_EQ(modifiers(A::reverse), kControl);
    EXPECT_EQ(displayText(A::reverse), QStringLiteral("⌃"));
    EXPECT_EQ(keyCode(A::split), 0);
}

TEST_F(SwitcherActionKeyTest, SavingOverAHandEditedCodeReplacesIt)
{
    // 70000 reads as no key; saving must overwrite the stored number itself, or close would stay
    // unbound.
    store({{"close.keyCode", 70000}});
    save(13, 0, A::close);
    EXPECT_EQ(keyCode(A::close), 13);
    EXPECT_EQ(displayText(A::close), QStringLiteral("W"));
}

TEST_F(SwitcherActionKeyTest, RawValuesRoundTrip)
{
    for (A a : allSwitcherActionKeys()) EXPECT_EQ(fromRaw<A>(rawValue(a)), a);
    // The order of this list is part of the behaviour, since matching settles ties in favour of
    // the earlier action.
    EXPECT_EQ(allSwitcherActionKeys().front(), A::reverse);
    EXPECT_EQ(allSwitcherActionKeys().back(), A::cancel);
    // Raw values are compared with their case, so a capitalised name is no action, and neither is
    // an empty one.
    EXPECT_EQ(fromRaw<A>(QStringLiteral("Close")), std::nullopt);
    EXPECT_EQ(fromRaw<A>(QString()), std::nullopt);
}

TEST_F(SwitcherActionKeyTest, TitlesAndHelpTextsSpeakEveryInterfaceLanguage)
{
    test::installShippedTranslations();
    EXPECT_EQ(title(A::close), QStringLiteral("关闭组合键"));
    EXPECT_TRUE(helpText(A::hide).contains(QStringLiteral("⌘H")));
    QStringList sources;
    // Titles and help texts alternate, so an action's title and help text keep the same indices in
    // every language and can be compared pair by pair below.
    for (A a : allSwitcherActionKeys()) sources << title(a) << helpText(a);

    for (AppLanguage language : allAppLanguages()) {
        // The source texts are the simplified Chinese ones, so that language would equal them by
        // design, and the system choice names no language of its own.
        if (language == AppLanguage::system || language == AppLanguage::zhHans) continue;
        SCOPED_TRACE(rawValue(language).toStdString());
        LocalizationObserver::setLanguage(language);
        QStringList texts;
        for (A a : allSwitcherActionKeys()) texts << title(a) << helpText(a);
        // A text equal to its source means that this language has no translation for it; the
        // message prints the source text to look for.
        for (int i = 0; i < texts.size(); ++i) EXPECT_NE(texts[i], sources[i]) << sources[i].toStdString();
    }
    // The loop leaves whichever language came last, so English is set explicitly before its
    // wording is checked.
    LocalizationObserver::setLanguage(AppLanguage::en);
    EXPECT_EQ(title(A::close), QStringLiteral("Close Key"));
}

} // namespace
} // namespace velmor
