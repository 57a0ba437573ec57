#include "inventory/AppWindowMonitor.h"

#include "app/AppServices.h"
#include "platform/ax/Accessibility.h"

namespace velmor {

AppWindowMonitor& AppWindowMonitor::shared() { return AppServices::current().shared<AppWindowMonitor>(); }

AppWindowMonitor::AppWindowMonitor() = default;
AppWindowMonitor::~AppWindowMonitor() = default;

void AppWindowMonitor::setIsSwitchableWindow(WindowPredicate predicate)
{
    auto next = predicate ? std::make_shared<const WindowPredicate>(std::move(predicate)) : nullptr;
    std::lock_guard lock(predicateMutex);
    switchablePredicate = std::move(next);
}

AppWindowMonitor::WindowPredicate AppWindowMonitor::isSwitchableWindow() const
{
    std::lock_guard lock(predicateMutex);
    return switchablePredicate ? *switchablePredicate : WindowPredicate{};
}

void AppWindowMonitor::start(const QStringList& bundleIDs)
{
    watched = std::set<QString>(bundleIDs.begin(), bundleIDs.end());
    if (!ax::isProcessTrusted()) return;
    running = true;
}

} // namespace velmor
