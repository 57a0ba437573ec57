#pragma once
// The window server's vocabulary callers compare against: window-list options, info keys, tag bits,
// front-process options and capture options, with the values of the system they were designed for.

#include <QString>

#include <cstdint>

namespace velmor::windowserver {

using Status = int32_t; // 0 = success
using ConnectionID = int32_t;
using SpaceID = uint64_t;
using WindowID = uint32_t;

inline constexpr WindowID kCGNullWindowID = 0;

// copyWindowInfo options.
inline constexpr uint32_t kCGWindowListOptionAll = 0;
inline constexpr uint32_t kCGWindowListOptionOnScreenOnly = 1 << 0;
inline constexpr uint32_t kCGWindowListOptionOnScreenAboveWindow = 1 << 1;
inline constexpr uint32_t kCGWindowListOptionOnScreenBelowWindow = 1 << 2;
inline constexpr uint32_t kCGWindowListOptionIncludingWindow = 1 << 3;
inline constexpr uint32_t kCGWindowListExcludeDesktopElements = 1 << 4;

// Window info dictionary keys. A mistyped value counts as missing.
inline const QString kCGWindowNumber = QStringLiteral("kCGWindowNumber");         // uint32
inline const QString kCGWindowOwnerPID = QStringLiteral("kCGWindowOwnerPID");     // int32
inline const QString kCGWindowOwnerName = QStringLiteral("kCGWindowOwnerName");   // string
inline const QString kCGWindowLayer = QStringLiteral("kCGWindowLayer");           // integer, 0 = ordinary
inline const QString kCGWindowBounds = QStringLiteral("kCGWindowBounds");         // {"X","Y","Width","Height"}
inline const QString kCGWindowAlpha = QStringLiteral("kCGWindowAlpha");           // absent = 1.0
inline const QString kCGWindowIsOnscreen = QStringLiteral("kCGWindowIsOnscreen"); // absent = false
inline const QString kCGWindowName = QStringLiteral("kCGWindowName");             // needs screen capture access
inline const QString kCGWindowBoundsX = QStringLiteral("X");
inline const QString kCGWindowBoundsY = QStringLiteral("Y");
inline const QString kCGWindowBoundsWidth = QStringLiteral("Width");
inline const QString kCGWindowBoundsHeight = QStringLiteral("Height");

// Managed display Spaces keys.
inline const QString kDisplayIdentifierKey = QStringLiteral("Display Identifier");
inline const QString kCurrentSpaceKey = QStringLiteral("Current Space");
inline const QString kSpacesKey = QStringLiteral("Spaces");
inline const QString kSpaceID64Key = QStringLiteral("id64");
inline const QString kSpaceTypeKey = QStringLiteral("type");
inline constexpr int64_t kSpaceTypeDesktop = 0;
inline constexpr int64_t kSpaceTypeFullScreen = 4;

// copySpacesForWindows mask: every Space kind.
inline constexpr int32_t kCGSAllSpacesMask = 7;

// Tag word bit: the window is ordered out (minimized, or its app hidden).
inline constexpr uint64_t kWindowTagOrderedOut = uint64_t(1) << 60;

// setFrontProcessWithOptions: bring only the given window forward, as a user click would.
inline constexpr uint32_t kCPSUserGenerated = 0x200;

// hwCaptureWindowList options: ignore global clip shape + best resolution, and the variant that
// also asks for full-size (non-lightweight) high-quality capture.
inline constexpr uint32_t kCaptureOptionsDefault = 0x80800;
inline constexpr uint32_t kCaptureOptionsHighQuality = 0x80900;

// The key-window event record handed to postEventRecordTo.
inline constexpr int kEventRecordSize = 256;
inline constexpr int kEventRecordWindowOffset = 0x3C;

} // namespace velmor::windowserver
