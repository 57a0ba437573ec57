/*
 * Converts a toast's vertical position to its raw string and back, so that each of the three named
 * positions survives the round trip.
 */
#pragma once
#include <QString>

#include <optional>

namespace velmor {

// Where on the main screen a toast sits.
enum class ClipboardVerticalPosition { top, center, bottom };

inline QString rawValue(ClipboardVerticalPosition position)
{
    switch (position) {
    case ClipboardVerticalPosition::top: return QStringLiteral("top");
    case ClipboardVerticalPosition::center: return QStringLiteral("center");
    case ClipboardVerticalPosition::bottom: return QStringLiteral("bottom");
    }
    // Reached only by a value outside the three, as from a cast.
    return QStringLiteral("center");
}

// Declared without a body: a type needs its own specialisation.
template <class E>
std::optional<E> fromRaw(const QString& raw);

template <>
inline std::optional<ClipboardVerticalPosition> fromRaw<ClipboardVerticalPosition>(const QString& raw)
{
    if (raw == u"top") return ClipboardVerticalPosition::top;
    if (raw == u"center") return ClipboardVerticalPosition::center;
    if (raw == u"bottom") return ClipboardVerticalPosition::bottom;
    return std::nullopt;
}

} // namespace velmor
