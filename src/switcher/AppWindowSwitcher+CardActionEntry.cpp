// How a card action begins: it runs on main (a call from elsewhere is posted there), names itself
// with the highlighted card, and a navigation that waits for its page's pictures gives way first:
// the action changes the cards, so the current page's target-quality preload starts again.

#include "switcher/AppWindowSwitcher.h"

#include "switcher/OpenSession.h"
#include "switcher/ThumbnailCapture.h"

#include "services/EntryTrace.h"
#include "switcher/PanelReflow.h"

namespace velmor {

using platform::Value;
using platform::ValueDict;

bool AppWindowSwitcher::enterCardAction(const QString& name, void (AppWindowSwitcher::*action)())
{
    return enterCardAction(name, std::function<void()>([this, action] { (this->*action)(); }));
}

bool AppWindowSwitcher::enterCardAction(const QString& name, std::function<void()> action)
{
    if (!dispatch::isMainThread()) {
        dispatch::main().async([weak = weakSelf(), action = std::move(action)] {
            if (alive(weak)) action();
        });
        return false;
    }
    traceEntry(name, [&] {
        const std::optional<uint32_t> wid = panelReflow().selectedWindowID();
        return ValueDict{{QStringLiteral("index"), Value(session().selectedIndex())},
                         {QStringLiteral("wid"), wid ? Value(int64_t(*wid)) : Value()}};
    });
    return true;
}

void AppWindowSwitcher::consumePendingNavigationCapture()
{
    if (!session().pendingNavigationWindowID()) return;
    session().setPendingNavigation(std::nullopt);
    thumbnailCapture().cancelOnDemandCapture();
    thumbnailCapture().startTargetQualityPreload(session().selectedIndex());
}

} // namespace velmor
