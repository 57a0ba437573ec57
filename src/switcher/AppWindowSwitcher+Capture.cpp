// What the open panel's window changes ask of the capture: a new capture of changed windows and the
// last frames frozen on the cards.
//
// FIXME: least forms. The recapture only reports its call; it comes with the live thumbnails.
// Freezing last frames keeps each card's live frame or thumbnail, without pausing a live refresh
// first.

#include "switcher/AppWindowSwitcher.h"

#include "services/EntryTrace.h"
#include "thumbnails/SwitcherThumbnailCache.h"

#include <algorithm>

namespace velmor {

using platform::Value;
using platform::ValueArray;
using platform::ValueDict;

void AppWindowSwitcher::recaptureThumbnails(const std::set<uint32_t>& windowIDs)
{
    traceEntry(QStringLiteral("recaptureThumbnails"), [&] {
        ValueArray wids;
        for (uint32_t wid : windowIDs) wids.push_back(Value(int64_t(wid)));
        return ValueDict{{QStringLiteral("wids"), Value(wids)}};
    });
}

void AppWindowSwitcher::freezeLastFrames(const std::set<uint32_t>& windowIDs,
                                         SwitcherThumbnailCache::FrozenReason reason)
{
    // FIXME: the live refresh pauses first once it exists.
    const size_t n = std::min(currentWindows.size(), currentThumbnails.size());
    for (size_t i = 0; i < n; ++i) {
        const AXWindowInfo& card = currentWindows[i];
        if (!windowIDs.contains(card.windowID)) continue;
        std::optional<QImage> image = liveThumbnailFrames->frame(card.windowID);
        if (!image) image = currentThumbnails[i];
        if (!image) continue;
        currentThumbnails[i] = image;
        SwitcherThumbnailCache::freezeWindow(*image, card.windowID, card.owner.pid, SwitcherThumbnailCache::bits(reason));
    }
}

} // namespace velmor
