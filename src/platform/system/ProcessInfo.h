#pragma once
#include <QString>

#include <cstdint>
#include <optional>

namespace velmor::system {

// Facts about our own process and its bundle.
struct ProcessInfo {
    int32_t pid = 0;
    QString processName;
    QString bundleIdentifier;         // may be empty
    QString bundlePath;               // the .app folder
    QString shortVersionString;       // "CFBundleShortVersionString"
    QString bundleVersion;            // "CFBundleVersion"
    // Names from the bundle's information, each none when the bundle has no such string:
    // "CFBundleDisplayName" of its localized information, "CFBundleDisplayName", "CFBundleName".
    std::optional<QString> localizedDisplayName;
    std::optional<QString> displayName;
    std::optional<QString> bundleName;
    bool operator==(const ProcessInfo&) const = default;
};

} // namespace velmor::system
