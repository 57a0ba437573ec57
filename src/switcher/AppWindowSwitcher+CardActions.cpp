// The window actions the action keys start on the cards.
//
// FIXME: least forms. Each names itself in the log and the entry trace with the highlighted card
// and does nothing else yet; the window actions complete them.

#include "switcher/AppWindowSwitcher.h"

#include "services/AppLog.h"
#include "services/EntryTrace.h"

namespace velmor {

using platform::Value;
using platform::ValueDict;

namespace {

void traceCardAction(const QString& name, const std::optional<uint32_t>& wid, int index)
{
    traceEntry(name, [&] {
        return ValueDict{{QStringLiteral("index"), Value(index)},
                         {QStringLiteral("wid"), wid ? Value(int64_t(*wid)) : Value()}};
    });
    appLog(QStringLiteral("[AppWindowSwitcher] 窗口操作尚未接入 %1 index=%2 wid=%3")
               .arg(name)
               .arg(index)
               .arg(wid ? QString::number(*wid) : QStringLiteral("nil")));
}

} // namespace

void AppWindowSwitcher::closeSelectedWindow()
{
    traceCardAction(QStringLiteral("closeSelectedWindow"), selectedWindowID(), currentIndex);
}

} // namespace velmor
