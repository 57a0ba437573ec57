/*
 * Passes each call straight to another service and returns its answer unchanged, holding no state
 * beyond the reference to it. A subclass overrides the few calls it wants to answer differently
 * and can still ask base for the underlying answer. Overrides are seen only by callers of the
 * outer object: when the wrapped service calls one of its own methods, it gets its own answer.
 */
#pragma once
#include "platform/system/Service.h"

namespace velmor::system {

// A system service that answers every call as another one does: the base of services laid over the
// installed one that change a few answers only. Any thread, as the base.
class ForwardingService : public Service {
public:
    // Keeps a reference and takes no ownership, so the wrapped service must outlive this object.
    explicit ForwardingService(Service& base) : base(base) {}

    std::optional<AppleEvent> launchAppleEvent() override { return base.launchAppleEvent(); }
    OperatingSystemVersion osVersion() override { return base.osVersion(); }
    ProcessInfo processInfo() override { return base.processInfo(); }
    QStringList preferredLanguages() override { return base.preferredLanguages(); }
    bool hasCapability(Capability capability) override { return base.hasCapability(capability); }
    QString cachesDirectory() override { return base.cachesDirectory(); }
    QString homeDirectory() override { return base.homeDirectory(); }
    QString resourcesDirectory() override { return base.resourcesDirectory(); }
    QString systemPath(const QString& path) override { return base.systemPath(path); }
    std::optional<platform::Value> synchronizePreferences(const QString& domain) override
    {
        return base.synchronizePreferences(domain);
    }
    // The synchronized value is handed on as given; nothing is cached between this call and
    // synchronizePreferences.
    platform::Value copyPreferenceValue(const QString& domain, const QString& key,
                                        const platform::Value& synchronized) override
    {
        return base.copyPreferenceValue(domain, key, synchronized);
    }
    AppleScriptResult runAppleScript(const QString& source) override { return base.runAppleScript(source); }
    int32_t sendAppleEvent(const AppleEvent& event, int32_t targetPid, int32_t mode, int32_t timeout) override
    {
        return base.sendAppleEvent(event, targetPid, mode, timeout);
    }
    LoginItemStatus loginItemStatus() override { return base.loginItemStatus(); }
    LoginItemResult registerLoginItem() override { return base.registerLoginItem(); }
    LoginItemResult unregisterLoginItem() override { return base.unregisterLoginItem(); }

protected:
    Service& base;
};

} // namespace velmor::system
