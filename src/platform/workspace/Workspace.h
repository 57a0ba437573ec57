#pragma once
// The workspace calls as the system makes them: workspace::frontmostApplication(),
// workspace::runningApplication(pid), workspace::openURL(url), and our own application through
// workspace::own. Each forwards to the installed backend.

#include "platform/workspace/Service.h"

namespace velmor::workspace {

// Installs the backend the calls below reach; returns the one installed before. nullptr uninstalls.
Service* install(Service* backend);
Service& service();

inline std::vector<RunningApplication> runningApplications() { return service().runningApplications(); }
inline std::optional<RunningApplication> frontmostApplication() { return service().frontmostApplication(); }
inline std::optional<RunningApplication> runningApplication(int32_t pid) { return service().runningApplication(pid); }
inline std::vector<RunningApplication> runningApplications(const QString& bundleIdentifier)
{
    return service().runningApplications(bundleIdentifier);
}
inline std::optional<RunningApplication> notifiedApplication(const platform::Value& payload)
{
    return service().notifiedApplication(payload);
}
inline bool openURL(const QString& url) { return service().openURL(url); }
inline void openURL(const QString& url, std::function<void(bool opened)> completion)
{
    service().openURL(url, std::move(completion));
}
inline std::optional<QString> urlForApplication(const QString& bundleIdentifier)
{
    return service().urlForApplication(bundleIdentifier);
}
inline void openApplication(const QString& path, const OpenConfiguration& configuration, OpenCompletion completion)
{
    service().openApplication(path, configuration, std::move(completion));
}
inline std::optional<std::vector<InstalledApplication>> installedApplications()
{
    return service().installedApplications();
}
inline QImage iconForFile(const QString& path) { return service().iconForFile(path); }
inline void willScanInstalledApps() { service().willScanInstalledApps(); }

// Our own application.
namespace own {
inline int32_t pid() { return service().ownPid(); }
inline void setActivationPolicy(ActivationPolicy policy) { service().setOwnActivationPolicy(policy); }
inline ActivationPolicy activationPolicy() { return service().ownActivationPolicy(); }
inline void activate(bool ignoringOtherApps) { service().activateOwn(ignoringOtherApps); }
inline bool isActive() { return service().isOwnActive(); }
inline void terminate() { service().terminateOwn(); }
} // namespace own

} // namespace velmor::workspace
