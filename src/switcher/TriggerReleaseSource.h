/*
 * Labels the watcher behind a trigger release and turns that label into text spelled like the
 * enumerator.
 */
#pragma once
// Which watcher saw the trigger modifiers go up.

#include <QString>

namespace velmor {

enum class TriggerReleaseSource { flagsChanged, panel, watchdog, presentEnd };

inline QString rawValue(TriggerReleaseSource source)
{
    switch (source) {
    case TriggerReleaseSource::flagsChanged: return QStringLiteral("flagsChanged");
    case TriggerReleaseSource::panel: return QStringLiteral("panel");
    case TriggerReleaseSource::watchdog: return QStringLiteral("watchdog");
    case TriggerReleaseSource::presentEnd: return QStringLiteral("presentEnd");
    }
    // Reached just for a value outside the four enumerators, which gives a null string.
    return {};
}

} // namespace velmor
