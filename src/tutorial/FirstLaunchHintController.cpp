#include "tutorial/FirstLaunchHintController.h"

#include "app/AppLog.h"
#include "app/AppServices.h"
#include "app/EntryTrace.h"
#include "platform/defaults/Defaults.h"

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
    // FIXME: with a launcher app that has a hot key, the tutorial shows its panels here.
    appLog(QStringLiteral("[FirstLaunchHint] 没有已设置快捷键的启动器应用，跳过首次引导"));
}

} // namespace velmor
