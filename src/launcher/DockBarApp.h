#pragma once
// One app of the system Dock, and the two readers that list them: the preference reader (the kept
// apps in the order the Dock's preferences store them) and the live reader (the same kind of apps
// in the order the Dock shows them now, read through Accessibility, with the preferences turning
// the item titles into apps). Both are synchronous, keep no state and do disk and Accessibility
// work: callers run them off the main thread.

#include "platform/Value.h"
#include "platform/ax/Element.h"

#include <QString>

#include <optional>
#include <vector>

namespace velmor {

struct DockBarApp {
    QString name;
    QString bundleID; // unique within one reader's result
    QString path;     // absolute, standardized path of the ".app" bundle

    bool operator==(const DockBarApp&) const = default;

    // Finder first (when its bundle exists), then the kept apps in file order, the first of each
    // bundle identifier. None when the Dock's preferences cannot be read at all (missing,
    // unreadable, not a property list): a failed read must never pass for an empty Dock.
    static std::optional<std::vector<DockBarApp>> loadPersistentApps();
    // Finder first (when present), then the kept apps in the Dock's present order. None without
    // the live titles (no Accessibility trust, no Dock process, no list element, unreadable
    // children) or without readable preferences.
    static std::optional<std::vector<DockBarApp>> loadLiveOrderedApps();
    // One "tile-data" dictionary → an app, or none when the item is not an app on disk.
    static std::optional<DockBarApp> app(const platform::Value& tileData);

    // The Finder entry, when "/System/Library/CoreServices/Finder.app" exists.
    static std::optional<DockBarApp> finderEntry();
    // The Dock's item list: the first "AXList" element of the Dock process, depth first over its
    // application element and at most four levels below. None without trust or a Dock process.
    static std::optional<ax::Element> dockListElement();
    // The titles of the Dock's items in their present order; none when they cannot be read.
    static std::optional<std::vector<QString>> liveTitles();
};

} // namespace velmor
