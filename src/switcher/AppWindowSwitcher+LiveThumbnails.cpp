// The live refresh of the open panel's cards.
//
// FIXME: least form. The start only reports its call; the frame pacer's ticks, the selected card's
// video and the recapture come with the live thumbnails.

#include "switcher/AppWindowSwitcher.h"

#include "services/EntryTrace.h"

namespace velmor {

void AppWindowSwitcher::startLiveThumbnailRefresh() { traceEntry(QStringLiteral("startLiveThumbnailRefresh")); }

} // namespace velmor
