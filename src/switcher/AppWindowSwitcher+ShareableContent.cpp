// The screen-capture shareable content, fetched early at a hot-key press so the panel's thumbnails
// need not wait for it.

#include "switcher/AppWindowSwitcher.h"

#include "services/EntryTrace.h"
#include "thumbnails/ShareableContentCache.h"

#include <mutex>

namespace velmor {

void AppWindowSwitcher::prefetchShareableContent(dispatch::QoS priority)
{
    traceEntry(QStringLiteral("prefetchShareableContent"), [&] {
        static const char* const names[] = {"userInteractive", "userInitiated", "default", "utility", "background"};
        return platform::ValueDict{
            {QStringLiteral("priority"), platform::Value(QString::fromLatin1(names[static_cast<int>(priority)]))}};
    });
    // The fetch itself starts on a later turn of main, so holding the lock here cannot deadlock
    // with its completion.
    ShareableContentCache& cache = ShareableContentCache::shared();
    std::lock_guard held(cache.cacheLock());
    cache.prefetchShareableContent();
}

} // namespace velmor
