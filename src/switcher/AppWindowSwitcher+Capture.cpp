// The thumbnail capture a session starts and stops.
//
// FIXME: least forms. Capture starts only report their call; the capture tasks, the target-quality
// preload and the live refresh come with the thumbnail capture. Freezing last frames keeps each
// card's live frame or thumbnail, without pausing a live refresh first.

#include "switcher/AppWindowSwitcher.h"

#include "services/EntryTrace.h"
#include "thumbnails/SwitcherThumbnailCache.h"

#include <algorithm>

namespace velmor {

using platform::Value;
using platform::ValueArray;
using platform::ValueDict;

void AppWindowSwitcher::startProgressiveCapture(const std::vector<AXWindowInfo>& windows, int generation)
{
    traceEntry(QStringLiteral("startProgressiveCapture"), [&] {
        ValueArray wids;
        for (const AXWindowInfo& card : windows) wids.push_back(Value(int64_t(card.windowID)));
        return ValueDict{{QStringLiteral("wids"), Value(wids)}, {QStringLiteral("generation"), Value(generation)}};
    });
}

void AppWindowSwitcher::startTargetQualityPreload(int index)
{
    traceEntry(QStringLiteral("startTargetQualityPreload"),
               [&] { return ValueDict{{QStringLiteral("index"), Value(index)}}; });
}

void AppWindowSwitcher::cancelAllCaptureTasks()
{
    for (TaskHandle* task : {&progressiveCaptureTask, &idleCaptureTask, &qualityUpgradeCaptureTask,
                             &targetQualityPreloadTask, &onDemandCaptureTask}) {
        if (*task) (*task)->cancel();
        task->reset();
    }
    for (auto& [id, task] : missingThumbnailCaptureTasks)
        if (task) task->cancel();
    missingThumbnailCaptureTasks.clear();
    pendingTargetQualityPreloadWindows.clear();
}

void AppWindowSwitcher::stopLiveThumbnails()
{
    liveThumbnailFrames->removeAll();
    liveSelectedWID.reset();
}

void AppWindowSwitcher::captureMissingThumbnails(const std::set<uint32_t>& knownWindowIDs)
{
    traceEntry(QStringLiteral("captureMissingThumbnails"), [&] {
        ValueArray wids;
        for (const AXWindowInfo& card : currentWindows)
            if (!knownWindowIDs.count(card.windowID)) wids.push_back(Value(int64_t(card.windowID)));
        return ValueDict{{QStringLiteral("wids"), Value(wids)}};
    });
}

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
