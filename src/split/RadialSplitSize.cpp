/*
 * Converts ring sizes to text and back through one table indexed by enum value, so its strings
 * must stay in the enum's declaration order.
 */
#include "split/RadialSplitSize.h"

namespace velmor {

namespace {

// radialSplitSize also indexes this list by sector, clockwise from the top, so reordering it would
// change which size a direction picks.
constexpr std::array<RadialSplitSize, 4> kAllSizes = {RadialSplitSize::halfHeight, RadialSplitSize::halfWidth,
                                                      RadialSplitSize::quarter, RadialSplitSize::full};

constexpr const char* kSizeRaw[] = {"halfHeight", "halfWidth", "quarter", "full"};

} // namespace

QString rawValue(RadialSplitSize size) { return QString::fromLatin1(kSizeRaw[static_cast<size_t>(size)]); }

template <>
std::optional<RadialSplitSize> fromRaw<RadialSplitSize>(const QString& raw)
{
    for (RadialSplitSize size : kAllSizes)
        if (raw == QLatin1String(kSizeRaw[static_cast<size_t>(size)])) return size;
    return std::nullopt;
}

const std::array<RadialSplitSize, 4>& allRadialSplitSizes() { return kAllSizes; }

} // namespace velmor
