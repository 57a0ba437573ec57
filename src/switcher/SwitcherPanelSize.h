#pragma once
#include <QString>

#include <optional>

namespace velmor {

// The size class of the switcher panel; it has one value.
enum class SwitcherPanelSize { small };

inline QString rawValue(SwitcherPanelSize) { return QStringLiteral("small"); }

template <class E>
std::optional<E> fromRaw(const QString& raw);

template <>
inline std::optional<SwitcherPanelSize> fromRaw<SwitcherPanelSize>(const QString& raw)
{
    if (raw == u"small") return SwitcherPanelSize::small;
    return std::nullopt;
}

} // namespace velmor
