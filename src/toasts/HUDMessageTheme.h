/*
 * Turns a toast theme into its lower-case string with rawValue and back with fromRaw, so the two
 * lists must stay in step.
 */
#pragma once
#include <QString>

#include <optional>

namespace velmor {

// A toast's look: text colour, background and symbol colours.
enum class HUDMessageTheme { dark, light, glass };

inline QString rawValue(HUDMessageTheme theme)
{
    switch (theme) {
    case HUDMessageTheme::dark: return QStringLiteral("dark");
    case HUDMessageTheme::light: return QStringLiteral("light");
    case HUDMessageTheme::glass: return QStringLiteral("glass");
    }
    // Reached only for a value outside the enum.
    return QStringLiteral("dark");
}

template <class E>
std::optional<E> fromRaw(const QString& raw);

// The match is exact: "Dark" gives nullopt, which leaves the choice of a default to the caller.
template <>
inline std::optional<HUDMessageTheme> fromRaw<HUDMessageTheme>(const QString& raw)
{
    if (raw == u"dark") return HUDMessageTheme::dark;
    if (raw == u"light") return HUDMessageTheme::light;
    if (raw == u"glass") return HUDMessageTheme::glass;
    return std::nullopt;
}

} // namespace velmor
