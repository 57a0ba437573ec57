/*
 * Converts the refresh mode to and from its stored word; off is written as "none", which no branch
 * reads by name, so it comes back through the fallback.
 */
#include "thumbnails/LiveThumbnailMode.h"

namespace velmor {

QString rawValue(LiveThumbnailMode mode)
{
    switch (mode) {
    case LiveThumbnailMode::all: return QStringLiteral("all");
    case LiveThumbnailMode::selected: return QStringLiteral("selected");
    case LiveThumbnailMode::off: return QStringLiteral("none");
    }
    return QStringLiteral("none");
}

LiveThumbnailMode liveThumbnailModeFromRaw(const QString& raw)
{
    if (raw == u"all") return LiveThumbnailMode::all;
    if (raw == u"selected") return LiveThumbnailMode::selected;
    return LiveThumbnailMode::off;
}

} // namespace velmor
