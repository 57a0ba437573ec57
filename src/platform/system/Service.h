#pragma once
#include "platform/system/AppleEvent.h"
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

    virtual LoginItemStatus loginItemStatus() = 0;
    virtual LoginItemResult registerLoginItem() = 0;
    virtual LoginItemResult unregisterLoginItem() = 0;
};

} // namespace velmor::system
