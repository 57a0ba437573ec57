/*
 * Turns a toast style into its lower-case string with rawValue and back with fromRaw; a new style
 * needs a line in both.
 */
#pragma once
#include <QString>

#include <optional>

namespace velmor {

// A toast's kind, which colours its symbol.
enum class HUDStyle { success, info, warning, error };

inline QString rawValue(HUDStyle style)
{
    switch (style) {
    case HUDStyle::success: return QStringLiteral("success");
    case HUDStyle::info: return QStringLiteral("info");
    case HUDStyle::warning: return QStringLiteral("warning");
    case HUDStyle::error: return QStringLiteral("error");
    }
    // For a value outside the enum; fromRaw gives nullopt for an unknown string instead.
    return QStringLiteral("info");
}

// Has no body, so a header for another enum can repeat it.
template <class E>
std::optional<E> fromRaw(const QString& raw);

template <>
inline std::optional<HUDStyle> fromRaw<HUDStyle>(const QString& raw)
{
    if (raw == u"success") return HUDStyle::success;
    if (raw == u"info") return HUDStyle::info;
    if (raw == u"warning") return HUDStyle::warning;
    if (raw == u"error") return HUDStyle::error;
    return std::nullopt;
}

} // namespace velmor
