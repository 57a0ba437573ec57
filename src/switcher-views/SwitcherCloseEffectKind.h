#pragma once
#include <QString>

#include <optional>

namespace velmor {

// Which effect a closed window's card leaves with; the codes are the stored order.
enum class SwitcherCloseEffectKind { none = 0, particles = 1, wipe = 2 };

inline QString rawValue(SwitcherCloseEffectKind kind)
{
    switch (kind) {
    case SwitcherCloseEffectKind::none: return QStringLiteral("none");
    case SwitcherCloseEffectKind::particles: return QStringLiteral("particles");
    case SwitcherCloseEffectKind::wipe: return QStringLiteral("wipe");
    }
    return QStringLiteral("none");
}

template <class E>
std::optional<E> fromRaw(const QString& raw);

template <>
inline std::optional<SwitcherCloseEffectKind> fromRaw<SwitcherCloseEffectKind>(const QString& raw)
{
    if (raw == u"none") return SwitcherCloseEffectKind::none;
    if (raw == u"particles") return SwitcherCloseEffectKind::particles;
    if (raw == u"wipe") return SwitcherCloseEffectKind::wipe;
    return std::nullopt;
}

// The kind the "switcher.closeEffect" setting asks for: an absent key means particles, any value
// that is not one of the three means none.
SwitcherCloseEffectKind closeEffectKindFromSettings();

} // namespace velmor
