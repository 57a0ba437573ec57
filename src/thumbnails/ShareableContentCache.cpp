/*
 * Keeps the latest shareable-content answer and limits how often the system is asked for a new
 * one. Ordinary readers get the cached box while it is younger than kFreshFor, and otherwise share
 * a single fetch task. The forced refresh runs its own query outside that task, at most once per
 * kForcedFetchInterval. Both paths store their result on main under the lock, and a failed query
 * leaves the old box in place.
 */
#include "thumbnails/ShareableContentCache.h"

#include "platform/Diagnostics.h"
#include "platform/capture/ScreenCapture.h"
#include "services/AppServices.h"

#include <mutex>

namespace velmor {

using dispatch::Async;
using dispatch::Continuation;

ShareableContentCache& ShareableContentCache::shared() { return AppServices::current().shared<ShareableContentCache>(); }

Async<std::optional<capture::ShareableContent>> ShareableContentCache::query()
{
    // Windows of every Space and minimized ones too.
    capture::ShareableContentResult result =
        co_await dispatch::withContinuation<capture::ShareableContentResult>([](Continuation<capture::ShareableContentResult> c) {
            capture::getShareableContent(false, false, [c](capture::ShareableContentResult r) { c.resume(std::move(r)); });
        });
    co_return std::move(result.content);
}

ShareableContentCache::FetchTask ShareableContentCache::fetchOrJoin()
{
    if (shareableContentFetchTask) return *shareableContentFetchTask;
    auto task = FetchTask::start(dispatch::main(), std::nullopt, [this]() -> Async<Box> {
        std::optional<capture::ShareableContent> content = co_await query();
        std::lock_guard guard(lock);
        // Cleared on failure too, so the next caller starts a new query instead of joining a
        // finished one.
        shareableContentFetchTask.reset();
        if (!content) co_return nullptr; // the old answer stays
        cachedBox = std::make_shared<const ShareableContentBox>(ShareableContentBox{std::move(*content)});
        cachedAt = dispatch::uptime();
        co_return cachedBox;
    });
    // Must be stored before the task body clears the field; otherwise the finished task would stay
    // here and be joined again.
    shareableContentFetchTask = task;
    return task;
}

void ShareableContentCache::prefetchShareableContent()
{
    VELMOR_CHECK(dispatch::isMainThread() && "the prefetch runs on main", return);
    if (cachedBox && dispatch::uptime() - cachedAt < kFreshFor) return;
    if (shareableContentFetchTask) return;
    fetchOrJoin();
}

Async<ShareableContentCache::Box> ShareableContentCache::currentShareableContent()
{
    struct Pick {
        Box fresh;
        std::optional<FetchTask> task;
    };
    // The lock covers just the choice between box and task; the wait for the task comes after it
    // is released.
    Pick pick = co_await dispatch::onMain([this] {
        std::lock_guard guard(lock);
        if (cachedBox && dispatch::uptime() - cachedAt < kFreshFor) return Pick{cachedBox, std::nullopt};
        return Pick{nullptr, fetchOrJoin()};
    });
    if (!pick.task) co_return pick.fresh;
    co_return co_await pick.task->value();
}

// Returns the cached box, possibly null, when called too soon. When its own query fails it returns
// null, although the cache may still hold an older box.
Async<ShareableContentCache::Box> ShareableContentCache::refreshShareableContentThrottled()
{
    const dispatch::Seconds now = dispatch::uptime();
    struct Look {
        bool allowed = false;
        Box cached;
    };
    const Look look = co_await dispatch::onMain([this, now] {
        std::lock_guard guard(lock);
        Look out;
        out.allowed = now - lastForcedFetchTime >= kForcedFetchInterval;
        // Claimed in the same locked step as the test, so two callers at once cannot both pass; a
        // query that fails later still uses up the interval.
        if (out.allowed) lastForcedFetchTime = now;
        out.cached = cachedBox;
        return out;
    });
    if (!look.allowed) co_return look.cached;

    std::optional<capture::ShareableContent> content = co_await query();
    if (!content) co_return nullptr;
    auto box = std::make_shared<const ShareableContentBox>(ShareableContentBox{std::move(*content)});
    auto store = [this, box, now] {
        std::lock_guard guard(lock);
        cachedBox = box;
        // Stamped with the time the call began, so the query's duration counts towards the age;
        // the shared fetch stamps on arrival.
        cachedAt = now;
    };
    co_await dispatch::onMain(store);
    co_return box;
}

// Returns whatever is stored, however old, or null before the first answer, and starts no query.
ShareableContentCache::Box ShareableContentCache::cachedShareableContent()
{
    std::lock_guard guard(lock);
    return cachedBox;
}

ShareableContentCache::Snapshot ShareableContentCache::snapshot()
{
    std::lock_guard guard(lock);
    Snapshot s;
    s.cached = cachedBox != nullptr;
    if (cachedBox) {
        s.age = dispatch::uptime() - cachedAt;
        s.windows = int(cachedBox->content.windows.size());
    }
    s.fetchInFlight = shareableContentFetchTask.has_value();
    s.lastForcedFetch = lastForcedFetchTime;
    return s;
}

} // namespace velmor
