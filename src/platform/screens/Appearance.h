#pragma once
#include <QColor>
#include <QString>

#include <optional>

namespace velmor::screens {

// The application's effective appearance, as the best match of the light (aqua) and dark (dark aqua)
// appearances; an appearance that matches neither counts as light.
enum class Appearance { light, dark };

inline QString rawValue(Appearance appearance)
{
    return appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

template <class E>
std::optional<E> fromRaw(const QString& raw);

template <>
inline std::optional<Appearance> fromRaw<Appearance>(const QString& raw)
{
    if (raw == u"light") return Appearance::light;
    if (raw == u"dark") return Appearance::dark;
    return std::nullopt;
}

// The system's accent colour when the user has not chosen one (and when nothing can be read).
inline QColor defaultAccentColor() { return QColor(0x00, 0x7A, 0xFF); }

} // namespace velmor::screens
