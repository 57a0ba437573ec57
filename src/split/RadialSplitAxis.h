#pragma once
#include <QString>

#include <optional>

namespace velmor {

// Which factor of the ring's size the scroll wheel scales; no axis scales both (uniform).
enum class RadialSplitAxis { width, height };

QString rawValue(RadialSplitAxis axis);

template <class E>
std::optional<E> fromRaw(const QString& raw);
template <>
std::optional<RadialSplitAxis> fromRaw<RadialSplitAxis>(const QString& raw);

} // namespace velmor
