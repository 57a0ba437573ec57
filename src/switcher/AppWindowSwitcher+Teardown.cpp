#include "switcher/AppWindowSwitcher.h"

#include "services/EntryTrace.h"

namespace velmor {

// FIXME: closing the session comes with the session life cycle.
void AppWindowSwitcher::dismissSwitcher() { traceEntry(QStringLiteral("dismissSwitcher")); }

} // namespace velmor
