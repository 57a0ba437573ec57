#pragma once
// An application bundle on disk: "<path>/Contents/Info.plist" read with libplist (binary or XML).
// Opening succeeds for any folder, as the system's bundle class does; a folder without a readable
// Info.plist is a bundle without information. Plain value, any thread.

#include "platform/Value.h"

#include <QString>

#include <optional>

namespace velmor::workspace {

class Bundle {
public:
    // None when the path is not a folder.
    static std::optional<Bundle> open(const QString& path);

    QString path() const { return bundlePath; }
    // "CFBundleIdentifier" when it is a string.
    std::optional<QString> bundleIdentifier() const;
    // A value of Info.plist; none when absent.
    platform::Value infoValue(const QString& key) const;
    // The same key as shown in the user's language. FIXME: bundles carry no localized strings
    // yet, so this answers the Info.plist value.
    platform::Value localizedInfoValue(const QString& key) const { return infoValue(key); }

private:
    QString bundlePath;
    platform::Value info;
};

} // namespace velmor::workspace
