// How a card action begins: it runs on main (a call from elsewhere is posted there), names itself
// with the highlighted card, and a navigation that waits for its page's pictures gives way first:
// the action changes the cards, so the current page's target-quality preload starts again.

#include "switcher/PanelKeys.h"

#include "platform/dispatch/Dispatch.h"
#include "services/EntryTrace.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelKeysHost.h"
#include "switcher/ThumbnailCapture.h"

namespace velmor {

using platform::Value;
using platform::ValueDict;

bool PanelKeys::enterCardAction(const QString& name, std::function<void()> action)
{
    if (!dispatch::isMainThread()) {
        dispatch::main().async([weak = weakSelf(), action = std::move(action)] {
            if (alive(weak)) action();
        });
        return false;
    }
    traceEntry(name, [&] {
        const std::optional<uint32_t> wid = host.selectedWindowID();
        return ValueDict{{QStringLiteral("index"), Value(host.session().selectedIndex())},
                         {QStringLiteral("wid"), wid ? Value(int64_t(*wid)) : Value()}};
    });
    return true;
}

void PanelKeys::consumePendingNavigationCapture()
{
    if (!host.session().pendingNavigationWindowID()) return;
    host.session().setPendingNavigation(std::nullopt);
    host.thumbnailCapture().cancelOnDemandCapture();
    host.thumbnailCapture().startTargetQualityPreload(host.session().selectedIndex());
}

} // namespace velmor
