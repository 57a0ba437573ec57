/*
 * Turns the `setting` level into a concrete one by reading the stored screenshot quality; explicit
 * levels pass through without a settings read.
 */
#include "thumbnails/CaptureQuality.h"

#include "services/SwitcherSettings.h"

namespace velmor {

CaptureQuality resolvedCaptureQuality(CaptureQuality quality)
{
    if (quality != CaptureQuality::setting) return quality;
    const QString setting = SwitcherSettings::screenshotQuality();
    if (setting == QStringLiteral("高")) return CaptureQuality::high;
    if (setting == QStringLiteral("中")) return CaptureQuality::medium;
    return CaptureQuality::low;
}

} // namespace velmor
