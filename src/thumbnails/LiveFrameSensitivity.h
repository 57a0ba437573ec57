#pragma once
#include <QString>

namespace velmor {

// How different a live frame must be from the card's picture to replace it
// ("switcher.thumbnailRefreshSensitivity"): more than `pixelThreshold` grey levels apart in at least
// `percent` of the fingerprint's samples; `takesAll` takes every frame. Unknown values are "low".
struct LiveFrameSensitivity {
    int pixelThreshold = 24;
    int percent = 5;
    bool takesAll = false;
    bool operator==(const LiveFrameSensitivity&) const = default;

    static LiveFrameSensitivity fromSetting(const QString& value);
};

} // namespace velmor
