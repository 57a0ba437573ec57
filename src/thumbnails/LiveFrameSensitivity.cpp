/*
 * Turns the stored sensitivity word into thresholds by exact, case-sensitive matches, so "High"
 * gets {24, 5, false}.
 */
#include "thumbnails/LiveFrameSensitivity.h"

namespace velmor {

LiveFrameSensitivity LiveFrameSensitivity::fromSetting(const QString& value)
{
    if (value == u"high") return {10, 2, false};
    if (value == u"medium") return {16, 3, false};
    if (value == u"original") return {0, 0, true};
    return {24, 5, false};
}

} // namespace velmor
