#include "switcher/AppWindowSwitcher.h"

#include "services/EntryTrace.h"

namespace velmor {

using platform::Value;
using platform::ValueDict;

// FIXME: the session's key dispatch (selection, actions, split keys, cancel) comes with the session
// life cycle; until then no key is handled.
bool AppWindowSwitcher::handlePanelKeyDown(const events::AppEvent& event)
{
    traceEntry(QStringLiteral("handlePanelKeyDown"), [&] {
        return ValueDict{{QStringLiteral("keyCode"), Value(int(event.keyCode))},
                         {QStringLiteral("modifiers"), Value(int64_t(event.modifierFlags))}};
    });
    return false;
}

} // namespace velmor
