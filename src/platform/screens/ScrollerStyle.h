#pragma once
#include <QString>

#include <optional>

namespace velmor::screens {

// How scroll views show their scrollers: beside the content, always visible (legacy), or over the
// content, shown only while it scrolls (overlay). The system prefers one and announces a change of
// its preference with kPreferredScrollerStyleDidChange on the default centre.
enum class ScrollerStyle { legacy, overlay };

inline QString rawValue(ScrollerStyle style)
{
    return style == ScrollerStyle::overlay ? QStringLiteral("overlay") : QStringLiteral("legacy");
}

template <class E>
std::optional<E> fromRaw(const QString& raw);

template <>
inline std::optional<ScrollerStyle> fromRaw<ScrollerStyle>(const QString& raw)
{
    if (raw == u"legacy") return ScrollerStyle::legacy;
    if (raw == u"overlay") return ScrollerStyle::overlay;
    return std::nullopt;
}

} // namespace velmor::screens
