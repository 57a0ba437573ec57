/*
 * Converts split layouts to text and back, and reduces each to a ring size. Both text directions
 * read the same table, indexed by enum value, so its strings must stay in the enum's declaration
 * order.
 */
#include "split/SplitLayoutKind.h"

namespace velmor {

namespace {

// A new enumerator must be added here and to the text table: without the first fromRaw never finds
// it, without the second rawValue reads past the end.
constexpr std::array<SplitLayoutKind, 9> kAllKinds = {
    SplitLayoutKind::left,    SplitLayoutKind::right,      SplitLayoutKind::top,
    SplitLayoutKind::bottom,  SplitLayoutKind::topLeft,    SplitLayoutKind::topRight,
    SplitLayoutKind::bottomLeft, SplitLayoutKind::bottomRight, SplitLayoutKind::maximize,
};

constexpr const char* kLayoutKindRaw[] = {"left", "right", "top", "bottom", "topLeft", "topRight", "bottomLeft", "bottomRight", "maximize"};

} // namespace

QString rawValue(SplitLayoutKind kind) { return QString::fromLatin1(kLayoutKindRaw[static_cast<size_t>(kind)]); }

template <>
std::optional<SplitLayoutKind> fromRaw<SplitLayoutKind>(const QString& raw)
{
    for (SplitLayoutKind kind : kAllKinds)
        if (raw == QLatin1String(kLayoutKindRaw[static_cast<size_t>(kind)])) return kind;
    return std::nullopt;
}

const std::array<SplitLayoutKind, 9>& allSplitLayoutKinds() { return kAllKinds; }

// The side or corner is lost here: left and right both give halfWidth, so a ring size cannot be
// turned back into a kind.
RadialSplitSize ringSize(SplitLayoutKind kind)
{
    switch (kind) {
    case SplitLayoutKind::left:
    case SplitLayoutKind::right: return RadialSplitSize::halfWidth;
    case SplitLayoutKind::top:
    case SplitLayoutKind::bottom: return RadialSplitSize::halfHeight;
    case SplitLayoutKind::maximize: return RadialSplitSize::full;
    case SplitLayoutKind::topLeft:
    case SplitLayoutKind::topRight:
    case SplitLayoutKind::bottomLeft:
    case SplitLayoutKind::bottomRight: return RadialSplitSize::quarter;
    }
    // Reached only by a value outside the enumerators.
    return RadialSplitSize::full;
}

} // namespace velmor
