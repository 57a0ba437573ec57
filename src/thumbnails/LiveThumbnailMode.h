#pragma once
#include <QString>

namespace velmor {

// What the live refresh follows while a panel is open ("switcher.thumbnailRefresh"): every eligible
// card of the selection's page, only the selected card once it has rested, or nothing (pictures are
// then captured again on demand). An absent value is "all"; any unknown value is off.
enum class LiveThumbnailMode { all, selected, off };

QString rawValue(LiveThumbnailMode mode);
LiveThumbnailMode liveThumbnailModeFromRaw(const QString& raw);

} // namespace velmor
