#include "switcher/AppWindowSwitcher.h"

#include "services/EntryTrace.h"

namespace velmor {

using platform::Value;
using platform::ValueDict;

// FIXME: the release decision (auto-confirm, the log line) comes with the session life cycle.
void AppWindowSwitcher::handleTriggerReleased() { traceEntry(QStringLiteral("handleTriggerReleased")); }

// FIXME: the split popup's priority, the close-batch wait and the confirmation come with the
// session life cycle.
void AppWindowSwitcher::confirmOnTriggerRelease() { traceEntry(QStringLiteral("confirmOnTriggerRelease")); }

// FIXME: closing the session and focusing the card's window come with the session life cycle.
void AppWindowSwitcher::confirmSelection(int index)
{
    traceEntry(QStringLiteral("confirmSelection"), [&] { return ValueDict{{QStringLiteral("index"), Value(index)}}; });
}

} // namespace velmor
