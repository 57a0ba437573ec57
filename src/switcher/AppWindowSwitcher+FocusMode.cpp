// Focus mode after a confirmed card, and the close batch's state a session leaves behind.
//
// FIXME: least forms. Focus mode only bumps its token and logs; hiding or minimizing the other
// windows comes with the window actions, which also own the close batch.

#include "switcher/AppWindowSwitcher.h"

#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "services/SwitcherSettings.h"

namespace velmor {

using platform::Value;
using platform::ValueDict;

void AppWindowSwitcher::runFocusMode(const AXWindowInfo& card, bool onOtherSpace)
{
    traceEntry(QStringLiteral("runFocusMode"), [&] {
        return ValueDict{{QStringLiteral("wid"), Value(int64_t(card.windowID))},
                         {QStringLiteral("onOtherSpace"), Value(onOtherSpace)}};
    });
    if (!SwitcherSettings::focusMode()) return;
    const int generation = focusModeToken->bumpGeneration();
    appLog(QStringLiteral("[AppWindowSwitcher] 专注模式 wid=%1 action=%2 onOtherSpace=%3 generation=%4")
               .arg(card.windowID)
               .arg(SwitcherSettings::focusModeAction())
               .arg(onOtherSpace ? QStringLiteral("true") : QStringLiteral("false"))
               .arg(generation));
}

} // namespace velmor
