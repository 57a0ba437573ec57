#include "settings/GeneralSection.h"

#include "platform/defaults/Defaults.h"
#include "platform/notifications/NotificationCenter.h"

namespace velmor {

namespace {
const QString kShowDock = QStringLiteral("app.showDock");
const QString kShowStatusBar = QStringLiteral("app.showStatusBar");

void store(const QString& key, const QString& notification, bool value)
{
    defaults::set(key, platform::Value(value));
    notifications::defaultCenter().post(notification, platform::Value(value));
}
} // namespace

bool GeneralSection::showDock() { return defaults::boolean(kShowDock).value_or(true); }
bool GeneralSection::showStatusBar() { return defaults::boolean(kShowStatusBar).value_or(true); }
void GeneralSection::setShowDock(bool show) { store(kShowDock, kShowDockChanged, show); }
void GeneralSection::setShowStatusBar(bool show) { store(kShowStatusBar, kShowStatusBarChanged, show); }

} // namespace velmor
