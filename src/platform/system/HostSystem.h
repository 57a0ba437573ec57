#pragma once
#include "platform/system/Service.h"

namespace velmor::system {

// The system facts that stay real on Linux in an interactive run, laid over another backend (the
// simulated desktop's) that answers everything else: the caches folder (the XDG cache folder under
// "Velmor"), the resources folder beside the binary (<prefix>/share/velmor/resources once
// installed), the launch event (a `--login-item` start is a login-item launch) and the login item
// as an XDG autostart entry running `velmor --login-item`.
class HostSystem final : public Service {
public:
    struct Options {
        bool launchedAsLoginItem = false;
        QString executablePath;     // what the autostart entry runs
        QString autostartDirectory; // empty: ~/.config/autostart
        QString cachesDirectory;    // empty: the XDG cache folder under "Velmor"
        QString resourcesDirectory; // empty: "resources" beside the binary, else the installed one
        // Whether the base reaches the apps Apple events are sent to: the X11 desktop's apps have
        // no event handlers, so there every event answers kAEEventNotHandled unsent.
        bool appleEventsReachApps = true;
        // Written into the autostart entry before `--login-item`, so that a login starts the
        // desktop that is running now ("--desktop=x11").
        QStringList launchArguments;
    };
    HostSystem(Service& base, Options options);

    // This build's version and build number, as `velmor --version` prints them: "0.1.0 (1)".
    static QString buildVersion();

    std::optional<AppleEvent> launchAppleEvent() override;
    OperatingSystemVersion osVersion() override { return base.osVersion(); }
    bool supports(Capability capability) override { return base.supports(capability); }
    ProcessInfo processInfo() override;
    QStringList preferredLanguages() override { return base.preferredLanguages(); }
    QString cachesDirectory() override { return caches; }
    QString homeDirectory() override { return base.homeDirectory(); }
    QString resourcesDirectory() override { return resources; }
    std::optional<platform::Value> synchronizePreferences(const QString& domain) override
    {
        return base.synchronizePreferences(domain);
    }
    platform::Value copyPreferenceValue(const QString& domain, const QString& key,
                                        const platform::Value& synchronized) override
    {
        return base.copyPreferenceValue(domain, key, synchronized);
    }

    int32_t sendAppleEvent(const AppleEvent& event, int32_t targetPid, int32_t mode, int32_t timeout) override
    {
        if (!options.appleEventsReachApps) return Service::sendAppleEvent(event, targetPid, mode, timeout);
        return base.sendAppleEvent(event, targetPid, mode, timeout);
    }

    LoginItemStatus loginItemStatus() override;
    LoginItemResult registerLoginItem() override;
    LoginItemResult unregisterLoginItem() override;

    QString autostartFile() const;

private:
    Service& base;
    Options options;
    QString caches;
    QString resources;
};

} // namespace velmor::system
