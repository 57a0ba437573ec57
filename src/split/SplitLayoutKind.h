#pragma once
#include "split/RadialSplitSize.h"

#include <QString>

#include <array>
#include <optional>

namespace velmor {

// A split layout the classic popup offers and a quick key picks.
// In the order the classic popup's highlight cycles through.
enum class SplitLayoutKind { left, right, top, bottom, topLeft, topRight, bottomLeft, bottomRight, maximize };

QString rawValue(SplitLayoutKind kind);

template <class E>
std::optional<E> fromRaw(const QString& raw);
template <>
std::optional<SplitLayoutKind> fromRaw<SplitLayoutKind>(const QString& raw);

const std::array<SplitLayoutKind, 9>& allSplitLayoutKinds();

// The radial popup's size for a kind a quick key picked: halves by their axis, quarters, the whole.
RadialSplitSize ringSize(SplitLayoutKind kind);

// The kinds a window's frame is matched against, in order; a window is never taken as maximized.
inline constexpr std::array<SplitLayoutKind, 8> kSplitLayoutMatchOrder{
    SplitLayoutKind::left,    SplitLayoutKind::right,    SplitLayoutKind::top,        SplitLayoutKind::bottom,
    SplitLayoutKind::topLeft, SplitLayoutKind::topRight, SplitLayoutKind::bottomLeft, SplitLayoutKind::bottomRight};

} // namespace velmor
