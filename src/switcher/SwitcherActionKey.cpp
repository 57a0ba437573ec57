#include "switcher/SwitcherActionKey.h"

#include "platform/defaults/Defaults.h"
#include "platform/events/ModifierFlags.h"

namespace velmor {

namespace {

constexpr SwitcherActionKey kMatchOrder[] = {SwitcherActionKey::batchAction, SwitcherActionKey::close,
                                             SwitcherActionKey::minimize,    SwitcherActionKey::maximize,
                                             SwitcherActionKey::split,       SwitcherActionKey::hide,
                                             SwitcherActionKey::cancel};

int64_t defaultKeyCode(SwitcherActionKey action)
{
    switch (action) {
    case SwitcherActionKey::batchAction: return 0;
    case SwitcherActionKey::close: return 13;
    case SwitcherActionKey::minimize: return 50;
    case SwitcherActionKey::maximize: return 3;
    case SwitcherActionKey::split: return 12;
    case SwitcherActionKey::hide: return 4;
    case SwitcherActionKey::cancel: return 53;
    case SwitcherActionKey::reverse: break;
    }
    return -1;
}

QString storedKey(SwitcherActionKey action, const char* field)
{
    return QStringLiteral("switcherAction.%1.%2").arg(rawValue(action), QLatin1String(field));
}

// The key code an action answers to now; negative: none (a cleared binding).
int64_t boundKeyCode(SwitcherActionKey action)
{
    const QString key = storedKey(action, "keyCode");
    if (!defaults::exists(key)) return defaultKeyCode(action);
    const int64_t stored = defaults::integer(key);
    if (action == SwitcherActionKey::batchAction && stored == -1) {
        // A modifier-only binding of the batch action counts as key code 0.
        const int64_t modifiers = defaults::integer(storedKey(action, "modifiers"));
        if (static_cast<uint64_t>(modifiers) & events::kFourModifiersMask) return 0;
    }
    return stored;
}

} // namespace

QString rawValue(SwitcherActionKey action)
{
    switch (action) {
    case SwitcherActionKey::reverse: return QStringLiteral("reverse");
    case SwitcherActionKey::batchAction: return QStringLiteral("batchAction");
    case SwitcherActionKey::close: return QStringLiteral("close");
    case SwitcherActionKey::minimize: return QStringLiteral("minimize");
    case SwitcherActionKey::maximize: return QStringLiteral("maximize");
    case SwitcherActionKey::split: return QStringLiteral("split");
    case SwitcherActionKey::hide: return QStringLiteral("hide");
    case SwitcherActionKey::cancel: return QStringLiteral("cancel");
    }
    return {};
}

template <>
std::optional<SwitcherActionKey> fromRaw<SwitcherActionKey>(const QString& raw)
{
    for (SwitcherActionKey a : {SwitcherActionKey::reverse, SwitcherActionKey::batchAction, SwitcherActionKey::close,
                                SwitcherActionKey::minimize, SwitcherActionKey::maximize, SwitcherActionKey::split,
                                SwitcherActionKey::hide, SwitcherActionKey::cancel}) {
        if (rawValue(a) == raw) return a;
    }
    return std::nullopt;
}

std::optional<SwitcherActionKey> matchingActionIgnoringModifiers(events::KeyCode keyCode)
{
    for (SwitcherActionKey action : kMatchOrder) {
        const int64_t bound = boundKeyCode(action);
        if (bound >= 0 && bound == keyCode) return action;
    }
    return std::nullopt;
}

} // namespace velmor
