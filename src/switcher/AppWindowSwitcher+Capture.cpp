// The thumbnail capture a session starts and stops.
//
// FIXME: least forms. Capture starts only report their call; the capture tasks, the target-quality
// preload and the live refresh come with the thumbnail capture.

#include "switcher/AppWindowSwitcher.h"

#include "services/EntryTrace.h"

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

} // namespace velmor
