#pragma once
#include <QString>

#include <array>
#include <optional>

namespace velmor {

// A size the radial split popup's ring offers for the selected card's window.
enum class RadialSplitSize { halfHeight, halfWidth, quarter, full };

QString rawValue(RadialSplitSize size);

template <class E>
std::optional<E> fromRaw(const QString& raw);
template <>
std::optional<RadialSplitSize> fromRaw<RadialSplitSize>(const QString& raw);

// Every size in case order: the order the ring's highlight cycles through.
const std::array<RadialSplitSize, 4>& allRadialSplitSizes();

} // namespace velmor
