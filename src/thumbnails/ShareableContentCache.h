#pragma once
// The last answer of screen capture's shareable-content query, for the screen-capture path: an
// answer younger than 3.0 s is reused, one query runs at a time and its callers share it, a hot key
// starts one ahead of need (prefetchShareableContent), and the retry rounds of the capture path
// force fresh queries at most once every 0.25 s. A failed query keeps the old answer; nothing ever
// clears it.
//
// One instance per composition root (shared()). Its state belongs to the main thread; the reads and
// writes also take `lock`, which the session holds around its prefetch, and which is never held
// across an await. A query has no time limit of its own.

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/OwnedMutex.h"
#include "platform/dispatch/Task.h"
#include "thumbnails/ShareableContentBox.h"

#include <memory>
#include <optional>

namespace velmor {

class ShareableContentCache {
public:
    using Box = std::shared_ptr<const ShareableContentBox>;

    static constexpr dispatch::Seconds kFreshFor = 3.0;
    static constexpr dispatch::Seconds kForcedFetchInterval = 0.25;

    static ShareableContentCache& shared();

    dispatch::OwnedMutex& cacheLock() { return lock; }

    // Main thread, with cacheLock() held by the caller: starts a fetch on main unless a fresh answer
    // or a running fetch exists. Never fetches synchronously.
    void prefetchShareableContent();
    // The cached box while fresh, else the running fetch's or a new one's (none when it fails).
    dispatch::Async<Box> currentShareableContent();
    // A fresh query, or within 0.25 s of the last forced one the cached box of any age (maybe none).
    dispatch::Async<Box> refreshShareableContentThrottled();

    // The box cached now, of any age (takes the lock).
    Box cachedShareableContent();

    struct Snapshot {
        bool cached = false;
        std::optional<double> age;         // seconds since the cached box was stored
        std::optional<int> windows;        // in the cached box
        bool fetchInFlight = false;
        double lastForcedFetch = 0;        // uptime; 0 before the first
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot();

private:
    using FetchTask = dispatch::Task<Box>;

    // Under the lock: a fresh cached box, or the fetch to wait for (started when none runs).
    FetchTask fetchOrJoin(); // under the lock, main thread
    static dispatch::Async<std::optional<capture::ShareableContent>> query();

    dispatch::OwnedMutex lock;
    Box cachedBox;
    dispatch::Seconds cachedAt = 0;
    dispatch::Seconds lastForcedFetchTime = 0;
    std::optional<FetchTask> shareableContentFetchTask;
};

} // namespace velmor
