#pragma once
#include "platform/system/Service.h"

namespace velmor::sim {

class Desktop;

// The simulated system facts: OS version, process facts, languages, folders inside the world root,
// the launch event (normal or login-item) and the login item.
class SystemBackend final : public system::Service {
public:
    explicit SystemBackend(Desktop& desktop) : desktop(desktop) {}

    std::optional<system::AppleEvent> launchAppleEvent() override;
    system::OperatingSystemVersion osVersion() override;
    system::ProcessInfo processInfo() override;
    QStringList preferredLanguages() override;
    QString cachesDirectory() override;
    QString homeDirectory() override;
    QString resourcesDirectory() override;
    QString systemPath(const QString& path) override;
    // Recorded reads of service "system": "synchronize" (detail: the domain) and "copyAppValue"
    // (detail: the key). A scripted dictionary stands in for the file; any other answer is a file
    // that cannot be read, or an absent value.
    std::optional<platform::Value> synchronizePreferences(const QString& domain) override;
    platform::Value copyPreferenceValue(const QString& domain, const QString& key,
                                        const platform::Value& synchronized) override;
    // Recorded as "runAppleScript" (args: source; result: the text or null). A scripted string
    // answer is the result, one beginning with "error: " the error information; none: the script
    // cannot be made. Unscripted, the reopen script (tell application id "…" / reopen / activate /
    // end tell / return "ok") acts on the running app as the reopen event does; any other source
    // fails to compile.
    system::AppleScriptResult runAppleScript(const QString& source) override;
    // Recorded as "sendAppleEvent" (args: class, id, pid, params with their types and bytes as
    // hex, mode, timeout; result: the status); a scripted status stands in for the delivery. A
    // process that is not running answers kAEProcessNotFound. Delivered, the reopen event acts as
    // the app's reopen behaviour says, the close event closes its front window unless the app
    // ignores it; any other event is not handled.
    int32_t sendAppleEvent(const system::AppleEvent& event, int32_t targetPid, int32_t mode, int32_t timeout) override;
    system::LoginItemStatus loginItemStatus() override;
    system::LoginItemResult registerLoginItem() override;
    system::LoginItemResult unregisterLoginItem() override;

private:
    system::LoginItemResult changeLoginItem(bool enable);
    Desktop& desktop;
};

} // namespace velmor::sim
