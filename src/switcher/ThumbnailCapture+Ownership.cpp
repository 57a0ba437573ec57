// Capture ownership: which capture may take a window's picture now. Every claim is released by its
// holder when its capture ends, successful or not, cancelled or not; a static acquisition that has
// waited kCaptureOwnershipWaitLimit gives back what it claimed and returns none, so a capture that
// never returns cannot block its window's later captures for good.

#include "switcher/ThumbnailCapture.h"

#include "platform/Diagnostics.h"
#include "services/AppLog.h"
#include "thumbnails/SwitcherCaptureTrace.h"

#include <algorithm>

namespace velmor {

using dispatch::Async;
using dispatch::Continuation;

bool ThumbnailCapture::isThumbnailCaptureOwned(uint32_t wid) const
{
    return staticThumbnailCaptureOwners.contains(wid) || liveThumbnailCaptureOwners.contains(wid);
}

std::optional<QUuid> ThumbnailCapture::tryAcquireLiveCaptureOwnership(uint32_t wid)
{
    if (isThumbnailCaptureOwned(wid)) return std::nullopt;
    const QUuid token = QUuid::createUuid();
    liveThumbnailCaptureOwners[wid] = token;
    return token;
}

void ThumbnailCapture::releaseThumbnailCaptureOwnership(uint32_t wid, const QUuid& token, CaptureOwnerKind kind)
{
    std::map<uint32_t, QUuid>& owners =
        kind == CaptureOwnerKind::live ? liveThumbnailCaptureOwners : staticThumbnailCaptureOwners;
    const auto it = owners.find(wid);
    if (it == owners.end() || it->second != token) return;
    owners.erase(it);
    const auto waiting = thumbnailCaptureOwnershipWaiters.find(wid);
    if (waiting == thumbnailCaptureOwnershipWaiters.end()) return;
    const std::vector<Continuation<bool>> waiters = std::move(waiting->second);
    thumbnailCaptureOwnershipWaiters.erase(waiting);
    for (const Continuation<bool>& waiter : waiters)
        waiter.tryResume(true); // one that timed out already is left alone
}

Async<bool> ThumbnailCapture::waitForCaptureOwnershipChange(uint32_t wid, std::optional<dispatch::Seconds> deadline)
{
    dispatch::WorkItemPtr timer;
    const bool changed = co_await dispatch::withContinuation<bool>([&](Continuation<bool> c) {
        thumbnailCaptureOwnershipWaiters[wid].push_back(c);
        if (!deadline) return;
        auto weak = Weak(self);
        timer = dispatch::main().asyncAfter(std::max(0.0, *deadline - dispatch::uptime()), [weak, wid, c] {
            if (!c.tryResume(false)) return;
            // The timed-out waiter leaves the list; the others stay.
            if (auto s = weak.lock(); s && *s) {
                auto& list = (*s)->thumbnailCaptureOwnershipWaiters;
                const auto it = list.find(wid);
                if (it == list.end()) return;
                std::erase_if(it->second, [](const Continuation<bool>& w) { return w.isResumed(); });
                if (it->second.empty()) list.erase(it);
            }
        });
    });
    if (changed && timer) timer->cancel();
    co_return changed;
}

Async<void> ThumbnailCapture::waitForThumbnailCaptureOwnershipChange(uint32_t wid)
{
    co_await waitForCaptureOwnershipChange(wid, std::nullopt);
}

void ThumbnailCapture::logCaptureOwnershipTimeout(uint32_t wid)
{
    appLog(QStringLiteral("[AppWindowSwitcher] 等待缩略图抓取所有权超时 wid=%1").arg(wid));
    SwitcherCaptureTrace::shared().trace(QStringLiteral("ownershipTimeout"), [wid] {
        return platform::ValueDict{{QStringLiteral("wid"), platform::Value(wid)}};
    });
}

Async<std::optional<QUuid>> ThumbnailCapture::acquireStaticCaptureOwnership(uint32_t wid)
{
    VELMOR_CHECK(dispatch::isMainThread() && "capture ownership belongs to main", co_return std::nullopt);
    std::optional<QUuid> token;
    std::optional<dispatch::Seconds> deadline;
    for (;;) {
        if (dispatch::isTaskCancelled()) {
            if (token) releaseThumbnailCaptureOwnership(wid, *token, CaptureOwnerKind::staticCapture);
            co_return std::nullopt;
        }
        // The claim comes before the wait for a live owner, so the live refresh already skips it.
        if (!token && !staticThumbnailCaptureOwners.contains(wid)) {
            token = QUuid::createUuid();
            staticThumbnailCaptureOwners[wid] = *token;
        }
        if (token && !liveThumbnailCaptureOwners.contains(wid)) co_return token;
        if (!deadline) deadline = dispatch::uptime() + kCaptureOwnershipWaitLimit;
        if (!co_await waitForCaptureOwnershipChange(wid, deadline)) {
            if (token) releaseThumbnailCaptureOwnership(wid, *token, CaptureOwnerKind::staticCapture);
            logCaptureOwnershipTimeout(wid);
            co_return std::nullopt;
        }
    }
}

Async<std::optional<std::vector<std::pair<uint32_t, QUuid>>>>
ThumbnailCapture::acquireStaticCaptureOwnerships(std::vector<uint32_t> wids)
{
    using Claims = std::vector<std::pair<uint32_t, QUuid>>;
    VELMOR_CHECK(dispatch::isMainThread() && "capture ownership belongs to main", co_return std::nullopt);
    std::optional<dispatch::Seconds> deadline;
    for (;;) {
        if (dispatch::isTaskCancelled()) co_return std::nullopt;
        // All or nothing: the batch claims nothing while any of its windows is busy.
        const auto busy = std::find_if(wids.begin(), wids.end(), [this](uint32_t w) { return isThumbnailCaptureOwned(w); });
        if (busy == wids.end()) break;
        if (!deadline) deadline = dispatch::uptime() + kCaptureOwnershipWaitLimit;
        const uint32_t waitedFor = *busy;
        if (!co_await waitForCaptureOwnershipChange(waitedFor, deadline)) {
            logCaptureOwnershipTimeout(waitedFor);
            co_return std::nullopt;
        }
    }
    Claims claims;
    for (uint32_t wid : wids) {
        const QUuid token = QUuid::createUuid();
        staticThumbnailCaptureOwners[wid] = token;
        claims.emplace_back(wid, token);
    }
    co_return claims;
}

} // namespace velmor
