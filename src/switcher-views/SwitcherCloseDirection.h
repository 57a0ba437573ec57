#pragma once
#include <QString>

#include <optional>

namespace velmor {

// The vanishing corner of a close effect: it begins at that corner or edge of the card and travels
// to the opposite one. The code is the renderer's direction number.
enum class SwitcherCloseDirection { topLeft = 0, left = 1, bottomLeft = 2 };

inline QString rawValue(SwitcherCloseDirection direction)
{
    switch (direction) {
    case SwitcherCloseDirection::topLeft: return QStringLiteral("topLeft");
    case SwitcherCloseDirection::left: return QStringLiteral("left");
    case SwitcherCloseDirection::bottomLeft: return QStringLiteral("bottomLeft");
    }
    return QStringLiteral("left");
}

template <class E>
std::optional<E> fromRaw(const QString& raw);

template <>
inline std::optional<SwitcherCloseDirection> fromRaw<SwitcherCloseDirection>(const QString& raw)
{
    if (raw == u"topLeft") return SwitcherCloseDirection::topLeft;
    if (raw == u"left") return SwitcherCloseDirection::left;
    if (raw == u"bottomLeft") return SwitcherCloseDirection::bottomLeft;
    return std::nullopt;
}

inline int code(SwitcherCloseDirection direction) { return static_cast<int>(direction); }

// The direction the "switcher.closeDirection" setting asks for: absent or unknown means left.
SwitcherCloseDirection closeDirectionFromSettings();

} // namespace velmor
