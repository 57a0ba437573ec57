#pragma once
#include <QString>

#include <cstdint>

namespace velmor::system {

// Facts about our own process and its bundle.
struct ProcessInfo {
    int32_t pid = 0;
    QString processName;
    QString bundleIdentifier;         // may be empty
    QString bundlePath;               // the .app folder
    QString shortVersionString;       // "CFBundleShortVersionString"
    QString bundleVersion;            // "CFBundleVersion"
    bool operator==(const ProcessInfo&) const = default;
};

} // namespace velmor::system
