#include "tutorial/FirstLaunchHintController.h"

#include "launcher/DockAppStore.h"
#include "platform/defaults/Defaults.h"
#include "services/AppLog.h"
#include "services/AppServices.h"
#include "services/EntryTrace.h"

#include <algorithm>

namespace velmor {

FirstLaunchHintController& FirstLaunchHintController::shared()
{
    return AppServices::current().shared<FirstLaunchHintController>();
}

void FirstLaunchHintController::showIfNeeded()
{
    traceEntry(QStringLiteral("FirstLaunchHintController.showIfNeeded"));
    if (defaults::object(QStringLiteral("app.firstLaunchHintShown"))) return;
    show();
}

void FirstLaunchHintController::show()
{
    traceEntry(QStringLiteral("FirstLaunchHintController.show"));
    ++requests;
    const auto& apps = DockAppStore::shared().apps;
    const bool anyHotkey = std::any_of(apps.begin(), apps.end(), [](const DockApp& app) { return app.hasHotkey(); });
    if (!anyHotkey) {
        appLog(QStringLiteral("[FirstLaunchHint] 没有已设置快捷键的启动器应用，跳过首次引导"));
        return;
    }
    // FIXME: the tutorial's panels show here, demonstrating the first app with a hot key.
}

} // namespace velmor
