#pragma once
// The cache's state, one per composition root, shared by the cache's own files only.

#include "thumbnails/SwitcherThumbnailCache.h"

#include "platform/dispatch/MemoryPressureSource.h"

#include <QImage>

#include <atomic>
#include <map>
#include <memory>
#include <set>

namespace velmor {

struct SwitcherThumbnailCache::State {
    State();
    ~State();

    // What disk jobs share with the rest, held by the jobs themselves so that a job still queued when
    // the state goes touches nothing freed. Its own mutex, never the cache's lock.
    struct Journal {
        std::mutex mutex;
        // Files whose write failed; their entries are no longer valid.
        std::set<QString> failedWrites;
        TraceSink traceSink;
        std::atomic<bool> tracing{false};

        void trace(const QString& op, const std::function<platform::ValueDict()>& fields);
        void markFailed(const QString& fileName);
        void forget(const QString& fileName);
        bool hasFailed(const QString& fileName);

        // The pictures whose files are queued or being written, by file name: a batch read serves
        // them from here rather than waiting for the disk queue to reach them.
        std::map<QString, QImage> pendingWrites;
        void beginWrite(const QString& fileName, const QImage& image);
        void endWrite(const QString& fileName);
        std::optional<QImage> pendingImage(const QString& fileName);
    };

    Lock lock;
    std::map<uint32_t, Entry> entries;
    std::map<uint32_t, FrozenEntry> frozenEntries;
    dispatch::Queue diskQueue;
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();

    std::once_flag memoryPressureOnce;
    std::atomic<bool> memoryPressureInstalled{false};
    std::unique_ptr<dispatch::MemoryPressureSource> memoryPressureSource;
};

} // namespace velmor
