// The screen-capture shareable content, fetched early at a hot-key press so the panel's thumbnails
// need not wait for it.

#include "switcher/AppWindowSwitcher.h"

#include "services/EntryTrace.h"

namespace velmor {

void AppWindowSwitcher::prefetchShareableContent(dispatch::QoS priority)
{
    traceEntry(QStringLiteral("prefetchShareableContent"), [&] {
        static const char* const names[] = {"userInteractive", "userInitiated", "default", "utility", "background"};
        return platform::ValueDict{
            {QStringLiteral("priority"), platform::Value(QString::fromLatin1(names[static_cast<int>(priority)]))}};
    });
    // FIXME: the shareable-content cache (its lock, its 3.0 s freshness and the fetch task) comes
    // with thumbnail capture; until then the prefetch only shows that it was asked for.
}

} // namespace velmor
