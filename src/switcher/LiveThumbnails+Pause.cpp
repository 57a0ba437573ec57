// Around a window's change of state (minimize, hide, close) the live refresh and the selected card's
// video pause for a moment, so no capture catches the window half-way; a burst of changes resumes
// once, kLivePauseDuration after the last. Before a window is minimized or its app hidden, its card
// keeps the last good picture, which the thumbnail cache also keeps frozen for the next session.

#include "switcher/LiveThumbnails.h"

#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "thumbnails/SwitcherThumbnailCache.h"

namespace velmor {

using platform::Value;
using platform::ValueArray;
using platform::ValueDict;

void LiveThumbnails::pauseLiveThumbnailRefresh()
{
    traceEntry(QStringLiteral("pauseLiveThumbnailRefresh"));
    const bool videoLive = selectedWindowVideoStreamer->currentStreamingWindowID() ||
                           selectedWindowVideoStreamer->currentRequest();
    if (!liveThumbnailPacer->isRunning() && !videoLive && !liveThumbnailResumePending) return;
    const int resumeGeneration = ++liveThumbnailResumeGeneration;
    const int generation = host.sessionGeneration();
    liveThumbnailResumePending = true;
    liveThumbnailPacer->stop();
    selectedWindowVideoStreamer->stop(true);
    selectedWindowVideoStreamer->setFrameHandler(nullptr);
    traceLiveState(QStringLiteral("paused"), liveThumbnailMode());
    dispatch::main().asyncAfter(kLivePauseDuration, [weak = Weak(self), resumeGeneration, generation] {
        if (LiveThumbnails* s = alive(weak)) s->resumeLiveThumbnailRefresh(resumeGeneration, generation);
    });
}

void LiveThumbnails::freezeLastFrames(const std::set<uint32_t>& windowIDs, SwitcherThumbnailCache::FrozenReason reason)
{
    const auto rawReason = SwitcherThumbnailCache::bits(reason);
    traceEntry(QStringLiteral("freezeLastFrames"), [&] {
        ValueArray wids;
        for (uint32_t wid : windowIDs) wids.push_back(Value(int64_t(wid)));
        return ValueDict{{QStringLiteral("wids"), Value(wids)}, {QStringLiteral("reason"), Value(int(rawReason))}};
    });
    const std::optional<SelectedWindowVideoRequest> video = selectedWindowVideoStreamer->currentRequest();
    pauseLiveThumbnailRefresh();
    int frozen = 0;
    // The session's vectors stay in place while single pictures are set: asked for once, not per card.
    const std::vector<AXWindowInfo>& cards = host.cards();
    const std::vector<std::optional<QImage>>& thumbnails = host.thumbnails();
    for (size_t i = 0; i < cards.size() && i < thumbnails.size(); ++i) {
        const AXWindowInfo& card = cards[i];
        if (!windowIDs.contains(card.windowID)) continue;
        std::optional<QImage> image = liveThumbnailFrames->frame(card.windowID);
        if (!image) image = thumbnails[i];
        if (!image) continue;
        host.setThumbnail(i, image);
        SwitcherThumbnailCache::freezeWindow(*image, card.windowID, card.owner.pid, rawReason);
        ++frozen;
    }
    appLog(QStringLiteral("[AppWindowSwitcher] [窗口 WindowSwitcher,last-frame-freeze-20261106-01] "
                          "窗口状态变更前冻结最后帧 reason=%1 requested=%2 frozen=%3 videoWid=%4")
               .arg(int(rawReason))
               .arg(windowIDs.size())
               .arg(frozen)
               .arg(video ? QString::number(video->windowID) : QStringLiteral("nil")));
}

} // namespace velmor
