#pragma once
// While it lives, the installed system service answers the chosen capabilities otherwise (a desktop
// without a system Dock, …) and everything else as before. Header only.

#include "platform/system/System.h"

#include <map>

namespace velmor::test {

class CapabilityOverride final : public system::Service {
public:
    explicit CapabilityOverride(std::map<system::Capability, bool> answers)
        : base(system::service()), answers(std::move(answers))
    {
        previous = system::install(this);
    }
    ~CapabilityOverride() override { system::install(previous); }
    CapabilityOverride(const CapabilityOverride&) = delete;
    CapabilityOverride& operator=(const CapabilityOverride&) = delete;

    bool hasCapability(system::Capability capability) override
    {
        auto it = answers.find(capability);
        return it != answers.end() ? it->second : base.hasCapability(capability);
    }

    std::optional<system::AppleEvent> launchAppleEvent() override { return base.launchAppleEvent(); }
    system::OperatingSystemVersion osVersion() override { return base.osVersion(); }
    system::ProcessInfo processInfo() override { return base.processInfo(); }
    QStringList preferredLanguages() override { return base.preferredLanguages(); }
    QString cachesDirectory() override { return base.cachesDirectory(); }
    QString homeDirectory() override { return base.homeDirectory(); }
    QString resourcesDirectory() override { return base.resourcesDirectory(); }
    QString systemPath(const QString& path) override { return base.systemPath(path); }
    std::optional<platform::Value> synchronizePreferences(const QString& domain) override
    {
        return base.synchronizePreferences(domain);
    }
    platform::Value copyPreferenceValue(const QString& domain, const QString& key,
                                        const platform::Value& synchronized) override
    {
        return base.copyPreferenceValue(domain, key, synchronized);
    }
    system::AppleScriptResult runAppleScript(const QString& source) override { return base.runAppleScript(source); }
    int32_t sendAppleEvent(const system::AppleEvent& event, int32_t targetPid, int32_t mode, int32_t timeout) override
    {
        return base.sendAppleEvent(event, targetPid, mode, timeout);
    }
    system::LoginItemStatus loginItemStatus() override { return base.loginItemStatus(); }
    system::LoginItemResult registerLoginItem() override { return base.registerLoginItem(); }
    system::LoginItemResult unregisterLoginItem() override { return base.unregisterLoginItem(); }

private:
    system::Service& base;
    std::map<system::Capability, bool> answers;
    system::Service* previous = nullptr;
};

} // namespace velmor::test
