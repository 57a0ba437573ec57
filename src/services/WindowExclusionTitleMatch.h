#pragma once
#include <QString>

#include <optional>

namespace velmor {

// How an exclusion rule's title text is compared with a window's title. Stored by its raw value.
enum class WindowExclusionTitleMatch { equal, contains, regex };

inline QString rawValue(WindowExclusionTitleMatch match)
{
    switch (match) {
    case WindowExclusionTitleMatch::equal: return QStringLiteral("equal");
    case WindowExclusionTitleMatch::contains: return QStringLiteral("contains");
    case WindowExclusionTitleMatch::regex: return QStringLiteral("regex");
    }
    return QStringLiteral("equal");
}

// The case of a raw value: exact and case-sensitive; any other text is none.
template <class E>
std::optional<E> fromRaw(const QString& raw);

template <>
inline std::optional<WindowExclusionTitleMatch> fromRaw<WindowExclusionTitleMatch>(const QString& raw)
{
    if (raw == u"equal") return WindowExclusionTitleMatch::equal;
    if (raw == u"contains") return WindowExclusionTitleMatch::contains;
    if (raw == u"regex") return WindowExclusionTitleMatch::regex;
    return std::nullopt;
}

} // namespace velmor
