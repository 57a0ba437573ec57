/*
 * Copies a running application's facts into a plain value.
 */
#include "model/WindowOwner.h"

#include "platform/workspace/RunningApplication.h"

namespace velmor {

WindowOwner WindowOwner::from(const workspace::RunningApplication& app)
{
    WindowOwner owner;
    owner.pid = app.processIdentifier();
    owner.icon = app.icon();
    // Without info the name stays empty and isHidden false, while pid and icon are kept.
    if (const auto info = app.info()) {
        owner.bundleID = info->bundleIdentifier;
        owner.appName = info->localizedName.value_or(QString());
        owner.isHidden = info->isHidden;
    }
    return owner;
}

} // namespace velmor
