/*
 * Builds the name and both version texts from system::processInfo(), which each call queries
 * afresh, so nothing is kept between calls.
 */
#include "services/AppBundleInfo.h"

#include "platform/system/System.h"

namespace velmor {

QString appDisplayName()
{
    const system::ProcessInfo info = system::processInfo();
    // value_or moves on only when a name is absent.
    return info.localizedDisplayName.value_or(info.displayName.value_or(info.bundleName.value_or(QStringLiteral("Velmor"))));
}

QString appShortVersion()
{
    const QString version = system::processInfo().shortVersionString;
    return version.isEmpty() ? QStringLiteral("1.0") : version;
}

QString appBuildVersion()
{
    const QString build = system::processInfo().bundleVersion;
    return build.isEmpty() ? QStringLiteral("1") : build;
}

} // namespace velmor
