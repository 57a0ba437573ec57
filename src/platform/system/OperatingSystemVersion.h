#pragma once
#include <tuple>

namespace velmor::system {

// The operating system's version; callers choose code paths by it (glass, capture path, row groups).
struct OperatingSystemVersion {
    int majorVersion = 0;
    int minorVersion = 0;
    int patchVersion = 0;
    bool operator==(const OperatingSystemVersion&) const = default;

    bool isAtLeast(int major, int minor = 0, int patch = 0) const
    {
        return std::tie(majorVersion, minorVersion, patchVersion) >= std::tie(major, minor, patch);
    }
};

} // namespace velmor::system
