#pragma once
#include "platform/workspace/ActivationPolicy.h"
#include "platform/workspace/ApplicationInfo.h"
#include "platform/workspace/InstalledApplication.h"
#include "platform/Value.h"
#include "platform/workspace/RunningApplication.h"

#include <QImage>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace velmor::workspace {

struct OpenConfiguration {
    bool activates = true;
};
// Called once on any thread; app and error may both be missing.
using OpenCompletion = std::function<void(std::optional<RunningApplication> app, std::optional<QString> error)>;

// The workspace: running applications (other apps and our own), launching, activating, hiding,
// opening URLs. Application notifications (launch, terminate, hide, unhide, active Space) are posted
// on notifications::workspaceCenter(), on main, after the change. Reads on any thread; requests on main.
class Service {
public:
    virtual ~Service() = default;

    // Other applications (our own included, as the system lists it), in launch order.
    virtual std::vector<RunningApplication> runningApplications() = 0;
    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    virtual std::optional<RunningApplication> runningApplication(int32_t pid) = 0;
    virtual std::vector<RunningApplication> runningApplications(const QString& bundleIdentifier) = 0;
    virtual std::optional<ApplicationInfo> applicationInfo(const RunningApplication& app) = 0;
    // The application an application notification names by its NSWorkspaceApplicationKey payload:
    // none when the payload is missing or of another kind. A terminated app's handle is still
    // given (its properties then say so); the default looks the pid up among the running apps.
    virtual std::optional<RunningApplication> notifiedApplication(const platform::Value& payload)
    {
        auto pid = payload.asInt32();
        return pid ? runningApplication(*pid) : std::nullopt;
    }

    virtual bool activate(const RunningApplication& app, uint32_t options) = 0;
    virtual bool hide(const RunningApplication& app) = 0;
    virtual bool unhide(const RunningApplication& app) = 0;

    // Hands a URL to whatever opens it; false when nothing takes it.
    virtual bool openURL(const QString& url) = 0;
    // The same, with the answer on main once it is known: where handing over and opening are two
    // steps (a desktop's handler that may find nothing to open with), only after the second.
    virtual void openURL(const QString& url, std::function<void(bool opened)> completion) { completion(openURL(url)); }
    // The installed application's path for a bundle identifier, or none.
    virtual std::optional<QString> urlForApplication(const QString& bundleIdentifier) = 0;
    virtual void openApplication(const QString& path, const OpenConfiguration& configuration,
                                 OpenCompletion completion) = 0;
    // The installed applications, for a desktop that keeps a catalogue of them (desktop entries);
    // none where applications are bundles found by walking the application folders. Reads files
    // only: call it off the main thread.
    virtual std::optional<std::vector<InstalledApplication>> installedApplications() { return std::nullopt; }
    // The picture the workspace shows for the file: an application's own icon, or the generic
    // picture of its kind; a missing path gets the generic one. Always a picture; any thread.
    virtual QImage iconForFile(const QString& path) = 0;
    // The running application's own icon, as the desktop shows it for the app; none when the
    // workspace knows none. Any thread.
    virtual std::optional<QImage> applicationIcon(const RunningApplication&) { return std::nullopt; }
    // The walk of the application folders for the installed apps is about to start; a backend
    // whose file system is slow to answer makes the caller wait here. Any thread.
    virtual void willScanInstalledApps() {}

    // Our own application
    virtual int32_t ownPid() = 0;
    virtual void setOwnActivationPolicy(ActivationPolicy policy) = 0;
    virtual ActivationPolicy ownActivationPolicy() = 0;
    virtual void activateOwn(bool ignoringOtherApps) = 0;
    virtual bool isOwnActive() = 0;
    // Our own quit (no other app is ever terminated).
    virtual void terminateOwn() = 0;
};

} // namespace velmor::workspace
