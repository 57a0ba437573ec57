/*
 * Reads single features out of a card's loosely typed window-server dictionary and hands them on
 * as optional numbers. `bounds` yields the dictionary from which `roundedDimension` then takes one
 * side at a time, while `layer` goes to the card directly. An absent or unusable entry ends in
 * nullopt, not in a default number.
 */
#include "services/WindowExclusionFeatures.h"

#include "model/AXWindowInfo.h"
#include "platform/windowserver/Constants.h"

#include <cmath>

namespace velmor {

std::optional<platform::ValueDict> WindowExclusionFeatures::bounds(const AXWindowInfo& window)
{
    if (!window.cgWindowInfo) return std::nullopt;
    auto it = window.cgWindowInfo->find(windowserver::kCGWindowBounds);
    if (it == window.cgWindowInfo->end()) return std::nullopt;
    const platform::ValueDict* dict = it->second.asDict();
    if (!dict || dict->empty()) return std::nullopt;
    for (const auto& [key, value] : *dict)
        if (!value.isNumber()) return std::nullopt;
    return *dict;
}

std::optional<int64_t> WindowExclusionFeatures::roundedDimension(const platform::ValueDict& bounds, const QString& key)
{
    auto it = bounds.find(key);
    if (it == bounds.end()) return std::nullopt;
    const auto value = it->second.asDouble();
    if (!value) return std::nullopt;
    const double rounded = std::round(*value);
    // Casting NaN, an infinity or an out-of-range double to int64_t is undefined, so those leave
    // here. 9.0e18 lies just under 2^63 (about 9.22e18). 799.5 passes and gives 800.
    if (!std::isfinite(rounded) || std::fabs(rounded) >= 9.0e18) return std::nullopt;
    return static_cast<int64_t>(rounded);
}

std::optional<int64_t> WindowExclusionFeatures::layer(const AXWindowInfo& window)
{
    if (!window.cgWindowInfo) return std::nullopt;
    auto it = window.cgWindowInfo->find(windowserver::kCGWindowLayer);
    if (it == window.cgWindowInfo->end()) return std::nullopt;
    return it->second.asInt64();
}

} // namespace velmor
