/*
 * Builds the running app's own entry from the process information and converts entries to and from
 * JSON.
 */
#include "services/GlobalIgnoredApp.h"

#include "platform/json/ObjectWriter.h"
#include "services/AppBundleInfo.h"
#include "platform/system/System.h"

namespace velmor {

std::optional<GlobalIgnoredApp> GlobalIgnoredApp::currentApp()
{
    const system::ProcessInfo info = system::processInfo();
    // The bundle identifier is what identifies an entry, so none is made without it.
    if (info.bundleIdentifier.isEmpty()) return std::nullopt;
    return GlobalIgnoredApp{appDisplayName(), info.bundleIdentifier, info.bundlePath};
}

QJsonObject GlobalIgnoredApp::toJson() const
{
    return json::ObjectWriter().set(QStringLiteral("name"), name).set(QStringLiteral("bundleID"), bundleID)
        .set(QStringLiteral("path"), path).object();
}

GlobalIgnoredApp GlobalIgnoredApp::fromJson(json::ObjectReader& reader)
{
    // The keys must match those toJson() writes, or stored entries no longer read back.
    GlobalIgnoredApp app;
    app.name = reader.string(QStringLiteral("name"));
    app.bundleID = reader.string(QStringLiteral("bundleID"));
    app.path = reader.string(QStringLiteral("path"));
    return app;
}

} // namespace velmor
