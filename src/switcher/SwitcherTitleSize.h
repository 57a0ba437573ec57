#pragma once
#include <QString>

#include <optional>

namespace velmor {

// The size of the card titles of a session ("switcher.titleSize"). Stored by its raw value.
enum class SwitcherTitleSize { small, medium, large };

inline QString rawValue(SwitcherTitleSize size)
{
    switch (size) {
    case SwitcherTitleSize::small: return QStringLiteral("small");
    case SwitcherTitleSize::medium: return QStringLiteral("medium");
    case SwitcherTitleSize::large: return QStringLiteral("large");
    }
    return QStringLiteral("medium");
}

template <class E>
std::optional<E> fromRaw(const QString& raw);

// Exact and case-sensitive: "Medium" or "" is no size.
template <>
inline std::optional<SwitcherTitleSize> fromRaw<SwitcherTitleSize>(const QString& raw)
{
    if (raw == u"small") return SwitcherTitleSize::small;
    if (raw == u"medium") return SwitcherTitleSize::medium;
    if (raw == u"large") return SwitcherTitleSize::large;
    return std::nullopt;
}

} // namespace velmor
