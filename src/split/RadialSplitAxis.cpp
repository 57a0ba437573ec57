/*
 * Converts a ring axis to its text and back; the match is exact and case-sensitive, so any other
 * text, an empty one included, gives nullopt.
 */
#include "split/RadialSplitAxis.h"

namespace velmor {

QString rawValue(RadialSplitAxis axis)
{
    return axis == RadialSplitAxis::width ? QStringLiteral("width") : QStringLiteral("height");
}

template <>
std::optional<RadialSplitAxis> fromRaw<RadialSplitAxis>(const QString& raw)
{
    if (raw == u"width") return RadialSplitAxis::width;
    if (raw == u"height") return RadialSplitAxis::height;
    return std::nullopt;
}

} // namespace velmor
