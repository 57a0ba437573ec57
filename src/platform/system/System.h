#pragma once
// The system calls as the system makes them: system::osVersion(), system::loginItem().status(),
// system::dockPreferencesFile(). Each forwards to the installed backend.

#include "platform/system/Service.h"

namespace velmor::system {

// Installs the backend the calls below reach; returns the one installed before. nullptr uninstalls.
Service* install(Service* backend);
Service& service();

inline std::optional<AppleEvent> launchAppleEvent() { return service().launchAppleEvent(); }
inline OperatingSystemVersion osVersion() { return service().osVersion(); }
inline ProcessInfo processInfo() { return service().processInfo(); }
inline QStringList preferredLanguages() { return service().preferredLanguages(); }
inline bool hasCapability(Capability capability) { return service().hasCapability(capability); }
inline QString cachesDirectory() { return service().cachesDirectory(); }
inline QString homeDirectory() { return service().homeDirectory(); }
inline QString resourcesDirectory() { return service().resourcesDirectory(); }
inline QString systemPath(const QString& path) { return service().systemPath(path); }
inline LoginItem loginItem() { return {}; }
inline AppleScriptResult runAppleScript(const QString& source) { return service().runAppleScript(source); }
inline int32_t sendAppleEvent(const AppleEvent& event, int32_t targetPid, int32_t mode, int32_t timeout)
{
    return service().sendAppleEvent(event, targetPid, mode, timeout);
}

// The system Dock's preferences: "Library/Preferences/com.apple.dock.plist" in the home folder.
QString dockPreferencesFile();
// The file a preference domain of the current user lives in.
QString preferencesFile(const QString& domain);

} // namespace velmor::system
