/*
 * Keeps the key bindings of the switcher's eight actions in the defaults, a key code entry and a
 * modifiers entry for each, and tells which action a key press means. Only the entry names are
 * kept in memory here; bindings are read again at each call. A read passes through stored and
 * binding, which turn absent, cleared, modifier-only and out-of-range entries into one effective
 * binding. Display, matching and the conflict check in save rely on that result. The reverse
 * action is made of modifiers alone and stays out of key matching.
 */
#include "switcher/SwitcherActionKey.h"

#include "launcher/KeyDisplay.h"
#include "platform/defaults/Defaults.h"
#include "services/Localization.h"

#include <bit>

namespace velmor {

namespace {

using events::KeyCode;
using events::ModifierFlags;
using events::kFourModifiersMask;

constexpr std::array<SwitcherActionKey, 8> kAllCases = {
    SwitcherActionKey::reverse,  SwitcherActionKey::batchAction, SwitcherActionKey::close, SwitcherActionKey::minimize,
    SwitcherActionKey::maximize, SwitcherActionKey::split,       SwitcherActionKey::hide,  SwitcherActionKey::cancel,
};

// Stored to mean no key. Code 0 is a real key, the batch action's default, so a bound key is
// recognised by its sign and not by being nonzero.
constexpr int64_t kNoKey = -1;
constexpr int64_t kLargestKeyCode = 65535;

// The enum's values index kRows and both name arrays, so they must run from 0 to 7 in the order of
// the rows. A new action needs its place in the enum, kAllCases and kRows, with the array sizes
// raised to match.
size_t indexOf(SwitcherActionKey action) { return static_cast<size_t>(action); }

struct Row {
    // Goes into the defaults entry names, as in switcherAction.close.keyCode; changing it orphans
    // bindings saved under the old name.
    const char* raw;
    int64_t defaultKeyCode;
    const char16_t* title;
    const char16_t* helpText;
};

const Row kRows[] = {
    {"reverse", kNoKey, u"反转选中方向组合键",
     u"按住应用快捷键唤出窗口切换器后不松手，再按住此修饰键触发下一个，方向会反转为上一个窗口。"},
    {"batchAction", 0, u"批量最小化/隐藏组合键",
     u"按住应用快捷键唤出窗口切换器后不松手，再按住此键不放并按下最小化或隐藏键，会把当前面板所有窗口卡片一次性全部最小化，或一次性隐藏全部 "
     u"App；单独按此键不触发任何动作。"},
    {"close", 13, u"关闭组合键", u"按住应用快捷键唤出窗口切换器后不松手，再按此键关闭当前选中的窗口。"},
    {"minimize", 50, u"最小化组合键", u"按住应用快捷键唤出窗口切换器后不松手，再按此键把当前选中的窗口最小化到程序坞。"},
    {"maximize", 3, u"全屏组合键",
     u"按住应用快捷键唤出窗口切换器后不松手，再按此键让当前选中的窗口进入或退出全屏（与窗口绿灯按钮相同）。"},
    {"split", 12, u"分屏组合键", u"按住应用快捷键唤出窗口切换器后不松手，再按此键弹出分屏布局选择弹窗。"},
    {"hide", 4, u"隐藏组合键",
     u"按住应用快捷键唤出窗口切换器后不松手，再按此键隐藏高亮卡片所属 App（等效 ⌘H），卡片仍保留在面板中；再次按下恢复显示。"},
    {"cancel", 53, u"取消组合键", u"按住应用快捷键唤出窗口切换器后不松手，再按此键放弃本次切换并收起切换器。"},
};

const Row& row(SwitcherActionKey action) { return kRows[indexOf(action)]; }

// The defaults keys, made once: matching reads them for every key press of a session.
struct DefaultsKeys {
    std::array<QString, 8> keyCode;
    std::array<QString, 8> modifiers;
};

const DefaultsKeys& defaultsKeys()
{
    static const DefaultsKeys keys = [] {
        DefaultsKeys k;
        for (SwitcherActionKey a : kAllCases) {
            const QString prefix = QStringLiteral("switcherAction.") + QLatin1String(row(a).raw);
            k.keyCode[indexOf(a)] = prefix + QStringLiteral(".keyCode");
            k.modifiers[indexOf(a)] = prefix + QStringLiteral(".modifiers");
        }
        return k;
    }();
    return keys;
}

// What the defaults hold for one action, each entry read once.
struct Stored {
    std::optional<int64_t> keyCode;
    std::optional<ModifierFlags> modifiers; // masked
};

Stored stored(SwitcherActionKey action)
{
    Stored s;
    if (auto v = defaults::object(defaultsKeys().keyCode[indexOf(action)])) s.keyCode = defaults::integerOf(*v);
    if (auto v = defaults::object(defaultsKeys().modifiers[indexOf(action)]))
        s.modifiers = static_cast<ModifierFlags>(defaults::integerOf(*v)) & kFourModifiersMask;
    return s;
}

bool isModifierOnly(SwitcherActionKey action, const Stored& s)
{
    // An absent key code does not equal kNoKey, so this form needs a stored -1 beside at least one
    // modifier.
    return action == SwitcherActionKey::batchAction && s.keyCode == kNoKey && s.modifiers.value_or(0) != 0;
}

// One action's effective binding.
struct Binding {
    int64_t keyCode = kNoKey;
    ModifierFlags modifiers = 0;
};

// Absent and cleared differ: without an entry close has its default key 13, with -1 stored it has
// none. A batch action stored as -1 plus modifiers gets its default key 0 without modifiers. Other
// negative codes pass through unchanged, so callers test for below 0, not for kNoKey.
Binding binding(SwitcherActionKey action, const Stored& s)
{
    if (action == SwitcherActionKey::reverse) return {kNoKey, s.modifiers.value_or(events::kShiftFlag)};
    if (!s.keyCode || isModifierOnly(action, s)) {
        // The defaults: nothing writes modifiers without a key code, but any stored ones still count.
        return {row(action).defaultKeyCode, isModifierOnly(action, s) ? 0 : s.modifiers.value_or(0)};
    }
    // Cleared; a hand-edited code above the key codes is no key either, never one cut to 16 bits.
    if (*s.keyCode < 0) return {*s.keyCode, 0};
    // For example, 65549 cut to 16 bits would be 13 and trigger close.
    if (*s.keyCode > kLargestKeyCode) return {kNoKey, 0};
    return {*s.keyCode, s.modifiers.value_or(0)};
}

Binding binding(SwitcherActionKey action) { return binding(action, stored(action)); }

// The key code alone. The modifiers entry bears on it only through the batch action's modifier-only
// form, so the other actions skip that read (matching reads every action's key at each press).
int64_t keyCodeOnly(SwitcherActionKey action)
{
    if (action == SwitcherActionKey::batchAction) return binding(action).keyCode;
    Stored s;
    if (auto v = defaults::object(defaultsKeys().keyCode[indexOf(action)])) s.keyCode = defaults::integerOf(*v);
    return binding(action, s).keyCode;
}

QString reverseSymbol(ModifierFlags modifiers)
{
    // Only the first flag found in this order is shown: Shift and Command stored together give the
    // Shift symbol.
    for (ModifierFlags flag : {events::kControlFlag, events::kOptionFlag, events::kShiftFlag, events::kCommandFlag})
        if (modifiers & flag) return shownModifiers(flag);
    return {};
}

// Writes kNoKey because removing the key code would bring the default key back. The modifiers must
// go too: beside -1, leftover ones would make the batch action modifier-only and revive its
// default key.
void clearBinding(SwitcherActionKey action)
{
    defaults::set(keyCodeDefaultsKey(action), platform::Value(kNoKey));
    defaults::remove(modifiersDefaultsKey(action));
}

} // namespace

QString rawValue(SwitcherActionKey action) { return QString::fromLatin1(row(action).raw); }

template <>
std::optional<SwitcherActionKey> fromRaw<SwitcherActionKey>(const QString& raw)
{
    for (SwitcherActionKey a : kAllCases)
        if (raw == QLatin1String(row(a).raw)) return a;
    return std::nullopt;
}

const std::array<SwitcherActionKey, 8>& allSwitcherActionKeys() { return kAllCases; }

QString keyCodeDefaultsKey(SwitcherActionKey action) { return defaultsKeys().keyCode[indexOf(action)]; }

QString modifiersDefaultsKey(SwitcherActionKey action) { return defaultsKeys().modifiers[indexOf(action)]; }

bool isModifierOnlyBinding(SwitcherActionKey action) { return isModifierOnly(action, stored(action)); }

int64_t keyCode(SwitcherActionKey action) { return keyCodeOnly(action); }

ModifierFlags modifiers(SwitcherActionKey action) { return binding(action).modifiers; }

std::optional<KeyCode> recordedKeyCode(SwitcherActionKey action)
{
    const int64_t code = keyCode(action);
    if (code < 0) return std::nullopt;
    return static_cast<KeyCode>(code);
}

QString displayText(SwitcherActionKey action)
{
    const Binding b = binding(action);
    // Has to precede the key test, since reverse always carries kNoKey and would show nothing.
    if (action == SwitcherActionKey::reverse) return reverseSymbol(b.modifiers);
    if (b.keyCode < 0) return {};
    return shownHotkey(static_cast<KeyCode>(b.keyCode), b.modifiers);
}

QString title(SwitcherActionKey action) { return L(QString::fromUtf16(row(action).title)); }

QString helpText(SwitcherActionKey action) { return shownKeyText(L(QString::fromUtf16(row(action).helpText))); }

void save(KeyCode keyCode, ModifierFlags modifiers, SwitcherActionKey action)
{
    const ModifierFlags masked = modifiers & kFourModifiersMask;
    if (action == SwitcherActionKey::reverse) {
        defaults::set(keyCodeDefaultsKey(action), platform::Value(kNoKey));
        defaults::set(modifiersDefaultsKey(action), platform::Value(static_cast<int64_t>(masked)));
        return;
    }
    // Another action with exactly this key and these modifiers loses its binding, even a default
    // one: saving plain 13 for split clears close. Saving Command with 13 leaves close on plain
    // 13, and matchingAction tells them apart.
    for (SwitcherActionKey other : kAllCases) {
        if (other == SwitcherActionKey::reverse || other == action) continue;
        const Binding b = binding(other);
        if (b.keyCode == keyCode && b.modifiers == masked) clearBinding(other);
    }
    defaults::set(keyCodeDefaultsKey(action), platform::Value(static_cast<int64_t>(keyCode)));
    defaults::set(modifiersDefaultsKey(action), platform::Value(static_cast<int64_t>(masked)));
}

QStringList reservedKeyDisplayTexts()
{
    QStringList texts;
    for (SwitcherActionKey action : kAllCases) {
        if (action == SwitcherActionKey::reverse || keyCode(action) < 0) continue;
        const QString text = displayText(action);
        if (!text.isEmpty()) texts.append(text);
    }
    return texts;
}

std::optional<SwitcherActionKey> matchingActionIgnoringModifiers(KeyCode keyCode)
{
    for (SwitcherActionKey action : kAllCases) {
        if (action == SwitcherActionKey::reverse) continue;
        // When several actions share the key under different modifiers, the earliest in kAllCases
        // wins.
        if (keyCodeOnly(action) == keyCode) return action;
    }
    return std::nullopt;
}

// An action matches when its modifiers are among those held; the one requiring the most wins, and
// a tie keeps the earlier in kAllCases. With close on 13 and split on Command with 13, Command and
// Shift with 13 give split, while Shift with 13 gives close. The plain action tolerates extra
// modifiers because the shortcut that opened the switcher may still be held.
std::optional<SwitcherActionKey> matchingAction(KeyCode keyCode, ModifierFlags modifiers)
{
    std::optional<SwitcherActionKey> best;
    int bestBits = 0;
    std::optional<SwitcherActionKey> plain;
    for (SwitcherActionKey action : kAllCases) {
        if (action == SwitcherActionKey::reverse || keyCodeOnly(action) != keyCode) continue;
        // Only the actions on this key pay for a read of their modifiers.
        const ModifierFlags required = binding(action).modifiers;
        if (required == 0) {
            if (!plain) plain = action;
            continue;
        }
        if ((modifiers & required) != required) continue;
        const int bits = std::popcount(required);
        if (bits > bestBits) {
            best = action;
            bestBits = bits;
        }
    }
    return best ? best : plain;
}

} // namespace velmor
