#pragma once
#include "platform/Value.h"
#include "platform/system/AppleEvent.h"
#include "platform/system/AppleScriptResult.h"
#include "platform/system/Capability.h"
#include "platform/system/LoginItem.h"
#include "platform/system/OperatingSystemVersion.h"
#include "platform/system/ProcessInfo.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace velmor::system {

// Process and system facts, folders, the login item and, later, Apple events, scripts and
// preference domains. Reads on any thread; the login item on main.
class Service {
public:
    virtual ~Service() = default;

    // The event that opened the process, or none.
    virtual std::optional<AppleEvent> launchAppleEvent() = 0;
    virtual OperatingSystemVersion osVersion() = 0;
    // Whether this desktop has the capability. The default reads it off the macOS version (glass
    // and the capture content from 26 on), guards windows behind permissions and has a Dock.
    virtual bool supports(Capability capability);
    virtual ProcessInfo processInfo() = 0;
    virtual QStringList preferredLanguages() = 0;
    // Our caches folder (log file, thumbnails) and the user's home folder. Callers create subfolders.
    virtual QString cachesDirectory() = 0;
    virtual QString homeDirectory() = 0;
    // The main bundle's resources folder (translations in "Localization/<code>.lproj"); may not exist.
    virtual QString resourcesDirectory() = 0;
    // Where a system location ("/Applications", "/System/Library/CoreServices/Finder.app") lies on
    // disk; a simulated desktop keeps them inside its own root folder.
    virtual QString systemPath(const QString& path) { return path; }

    // A preference domain of the current user ("com.apple.dock") as its file in the home folder
    // holds it now ("Library/Preferences/<domain>.plist", binary or XML): the root dictionary, or
    // none when the file is missing, unreadable, not a property list or not a dictionary.
    virtual std::optional<platform::Value> synchronizePreferences(const QString& domain);
    // One value of a domain, from what the reader's last synchronisation read; none when absent.
    virtual platform::Value copyPreferenceValue(const QString& domain, const QString& key,
                                                const platform::Value& synchronized);

    // Compiles and runs a script on the calling thread (main), waiting for its target; a desktop
    // without scripting cannot make one.
    virtual AppleScriptResult runAppleScript(const QString& source)
    {
        (void)source;
        return {.created = false, .error = std::nullopt, .value = std::nullopt};
    }

    // Sends `event` to the process `targetPid` (a 'pid ' target descriptor with the pid's 4 native
    // bytes, return id -1, transaction 0) with the send mode and time-out given, without waiting
    // for a reply; the Apple Event Manager's status, which callers ignore. A desktop that cannot
    // reach other applications' event handlers sends nothing and answers kAEEventNotHandled.
    virtual int32_t sendAppleEvent(const AppleEvent& event, int32_t targetPid, int32_t mode, int32_t timeout)
    {
        (void)event;
        (void)targetPid;
        (void)mode;
        (void)timeout;
        return kAEEventNotHandled;
    }

    virtual LoginItemStatus loginItemStatus() = 0;
    virtual LoginItemResult registerLoginItem() = 0;
    virtual LoginItemResult unregisterLoginItem() = 0;
};

} // namespace velmor::system
